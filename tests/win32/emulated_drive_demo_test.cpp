// The demo disc ripped under wine through the emulated drive: every track
// with --all against the image's bytes and the Linux build's rip, the DTS-CD
// track decoded against ffmpeg's decoding and copied against the image.
#include "tests/win32/emulated_cd_drive.h"

#include "platform/cd_geometry.h"
#include "platform/win32/windows_api.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns the reference path into a full Windows path. GetFullPathNameA returns the length without
// the closing null, which is the length the string needs.
std::string linux_reference(const std::string& name)
{
    char full[MAX_PATH];
    const std::string path = std::string(CDA_DEMO_REFERENCES) + "/" + name;
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return std::string(full, n);
}

// Signal-to-noise ratio of `got` against `expected`, in dB.
double snr_db(const wav_pcm& expected, const wav_pcm& got)
{
    // Only the common length is compared, so a result cut short can still score well. The callers
    // check the sample counts separately.
    const size_t count = std::min(expected.samples.size(), got.samples.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double e = expected.samples[i];
        signal += e * e;
        noise += (e - got.samples[i]) * (e - got.samples[i]);
    }
    // Equal samples leave no noise; infinity avoids the division by zero and passes any lower
    // bound. At 50 dB the noise has 1/100,000 of the signal's energy.
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// A FLAC file as libFLAC reads it: STREAMINFO, comments and samples.
struct flac_file {
    unsigned channels = 0;
    std::string md5;  // STREAMINFO's MD5 of the samples, in hex
    std::map<std::string, std::string> tags;
    wav_pcm pcm;  // the decoded samples, for the SNR
};

// libFLAC calls this for each decoded frame with one buffer per channel. The samples are appended
// interleaved, so stereo becomes left 0, right 0, left 1, right 1. `data` is the wav_pcm that
// read_flac passes at the decoder's start.
FLAC__StreamDecoderWriteStatus flac_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data)
{
    auto* pcm = static_cast<wav_pcm*>(data);
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < frame->header.channels; ++c)
            pcm->samples.push_back(static_cast<int16_t>(buffer[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC can report an error here and still go on to the end of the stream, so the decoder's
// return value alone does not show it. The -1 marks the failure for read_flac's last line.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<wav_pcm*>(data)->channels = -1;
}

std::string read_flac(const std::string& path, flac_file& out)
{
    FLAC__StreamMetadata info;
    if (!FLAC__metadata_get_streaminfo(path.c_str(), &info))
        return path + ": no FLAC STREAMINFO";
    out.channels = info.data.stream_info.channels;
    // 32 digits and the closing null. Each step writes two digits and a null that the next step
    // overwrites; the last null lands at index 32.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", info.data.stream_info.md5sum[i]);
    out.md5 = hex;
    FLAC__StreamMetadata* comments = nullptr;
    // A file without tags is no error here: `tags` stays empty and the comparison in the test
    // shows the difference.
    if (FLAC__metadata_get_tags(path.c_str(), &comments)) {
        for (FLAC__uint32 i = 0; i < comments->data.vorbis_comment.num_comments; ++i) {
            const auto& entry = comments->data.vorbis_comment.comments[i];
            const std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
            const size_t equals = text.find('=');
            // Splits at the first equals sign, so "TITLE=a=b" gives TITLE the value "a=b". An
            // entry without one becomes a name with an empty value, and a repeated name keeps its
            // last value.
            out.tags[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
        }
        // FLAC__metadata_get_tags hands over an object that the caller must free.
        FLAC__metadata_object_delete(comments);
    }
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    // Set before decoding starts, because flac_error overwrites it; setting it afterwards would
    // hide an error.
    out.pcm.channels = static_cast<int>(out.channels);
    // Decoding runs only if the file opened as a FLAC stream. The null argument is the metadata
    // callback, which libFLAC lets callers omit.
    const bool decoded =
        FLAC__stream_decoder_init_file(decoder, path.c_str(), flac_frame, nullptr, flac_error, &out.pcm) ==
            FLAC__STREAM_DECODER_INIT_STATUS_OK &&
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
    // Runs after success and failure alike, and also closes the file, so that TearDown can delete
    // it.
    FLAC__stream_decoder_delete(decoder);
    return decoded && out.pcm.channels > 0 ? "" : path + ": the FLAC stream does not decode";
}

class emulated_drive_demo_disc : public ::testing::Test {
protected:
    void SetUp() override
    {
        disc = emulated_disc_of(std::string(CDA_DEMO_REFERENCES) + "/demo.cue");
        // The tests loop over tracks 1 to 3 and index `track_sectors` directly, so another count
        // must stop them here.
        ASSERT_EQ(disc.track_sectors.size(), 3u);
        ASSERT_EQ(emulated_drive_insert(disc), "");
        // Only names the folder. The --copy test creates it itself, as it writes a single file
        // there.
        folder = emulated_drive_folder() + "\\demo-rip";
    }
    void TearDown() override
    {
        for (const std::string& name : files_in(folder + "\\"))
            DeleteFileA((folder + "\\" + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }

    emulated_disc disc;
    std::string folder;
};

}  // namespace

TEST_F(emulated_drive_demo_disc, all_tracks_match_the_image_and_the_linux_rip)
{
    const cdaconv_result run = run_cdaconv({"-q", "--all", "D:", folder});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive";
    for (int track = 1; track <= 3; ++track) {
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.wav", track);
        wav_pcm windows, linux;
        ASSERT_EQ(read_wav(folder + "\\" + name, windows), "");
        ASSERT_EQ(read_wav(linux_reference(std::string("linux/") + name), linux), "");
        EXPECT_EQ(windows.channels, linux.channels) << name;
        EXPECT_TRUE(windows.samples == linux.samples) << name << " differs from the Linux build's rip";
        // Track 2 is the DTS track: its WAV holds decoded audio, not the image's bytes, so it is
        // measured against ffmpeg's decoding after the loop.
        if (track != 2) {
            const uint64_t bytes = uint64_t{disc.track_sectors[static_cast<size_t>(track - 1)]} * cd_sector_bytes;
            EXPECT_EQ(compare_wav_with_disc(folder + "\\" + name, disc,
                                            uint64_t{emulated_disc_track_start(disc, track)} * cd_sector_bytes,
                                            bytes),
                      "");
        }
    }
    wav_pcm decoded, ffmpeg;
    ASSERT_EQ(read_wav(folder + "\\Track02.wav", decoded), "");
    ASSERT_EQ(read_wav(linux_reference("track02.ffmpeg.wav"), ffmpeg), "");
    EXPECT_EQ(decoded.channels, ffmpeg.channels);
    const double snr = snr_db(ffmpeg, decoded);
    std::printf("DTS track decoded under wine: %.1f dB against ffmpeg\n", snr);
    EXPECT_GE(snr, 50.0);
    // snr_db looks at the common length only, so this catches a decoding that stops early. It must
    // have more than nine tenths of ffmpeg's samples.
    EXPECT_GT(decoded.samples.size(), ffmpeg.samples.size() * 9 / 10);
}

// With --copy the DTS data is not decoded, so the track can be compared byte for byte like plain
// audio.
TEST_F(emulated_drive_demo_disc, dts_track_copied_is_the_image_bytes)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string wav = folder + "\\copy.wav";
    const cdaconv_result run = run_cdaconv({"-q", "--copy", "D:\\Track02.cda", wav});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive";
    // emulated_disc_track_start counts tracks from 1 while `track_sectors` is indexed from 0, so 2
    // and [1] mean the same track.
    EXPECT_EQ(compare_wav_with_disc(wav, disc, uint64_t{emulated_disc_track_start(disc, 2)} * cd_sector_bytes,
                                    uint64_t{disc.track_sectors[1]} * cd_sector_bytes),
              "");
}

namespace {

// The FLAC files of a rip in `folder` are the Linux build's of the same
// image: audio and tags alike (MUSICBRAINZ_DISCID among them).
void expect_flac_rip_of_linux(const std::string& folder)
{
    for (int track = 1; track <= 3; ++track) {
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.flac", track);
        flac_file windows, linux;
        ASSERT_EQ(read_flac(folder + "\\" + name, windows), "");
        ASSERT_EQ(read_flac(linux_reference(std::string("linux-flac/") + name), linux), "");
        EXPECT_EQ(windows.channels, linux.channels) << name;
        EXPECT_EQ(windows.tags, linux.tags) << name;
        EXPECT_FALSE(linux.tags["MUSICBRAINZ_DISCID"].empty()) << name;
        if (track != 2) {
            EXPECT_EQ(windows.md5, linux.md5) << name << ": audio differs from the Linux build's rip";
        } else {
            // Floating-point decoding: close to the Linux build's, not bit-exact.
            const double snr = snr_db(linux.pcm, windows.pcm);
            std::printf("DTS track as FLAC under wine: %.1f dB against the Linux build's\n", snr);
            EXPECT_GE(snr, 50.0);
            EXPECT_EQ(windows.pcm.samples.size(), linux.pcm.samples.size());
        }
        DeleteFileA((folder + "\\" + name).c_str());
    }
}

}  // namespace

// --format flac under wine through the drive. Where the drive's folder shows
// no track files (a file system that did not mount them), --all rips the
// tracks of the table of contents all the same.
TEST_F(emulated_drive_demo_disc, flac_rip_equals_the_linux_rip)
{
    for (const bool track_files : {true, false}) {
        SCOPED_TRACE(track_files ? "with D:\\Track0N.cda" : "without track files in D:\\");
        if (!track_files) {
            for (const std::string& name : files_in("D:\\"))
                DeleteFileA(("D:\\" + name).c_str());
            ASSERT_EQ(files_in("D:\\").size(), 0u);
        }
        const cdaconv_result run = run_cdaconv({"-q", "-y", "--all", "D:", folder, "--format", "flac"});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        expect_flac_rip_of_linux(folder);
    }
}

// The image itself, named with -d or mapped to a drive letter: the files the
// Linux build writes from it.
TEST_F(emulated_drive_demo_disc, flac_rip_of_the_image_equals_the_linux_rip)
{
    const std::string image = linux_reference("demo.cue");
    const std::vector<std::string> sources[] = {{"-d", image, "--all"}, {"--drive", "E:=" + image, "--all", "E:"}};
    for (const std::vector<std::string>& source : sources) {
        SCOPED_TRACE(source[0]);
        std::vector<std::string> arguments = {"-q", "-y"};
        arguments.insert(arguments.end(), source.begin(), source.end());
        arguments.insert(arguments.end(), {folder, "--format", "flac"});
        const cdaconv_result run = run_cdaconv(arguments);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        // No drive was opened for it.
        EXPECT_EQ(run.drive_opens, 0);
        expect_flac_rip_of_linux(folder);
    }
}

// The FLAC rip's own disc.cue, which names the FLAC files, read back as a
// disc image: the PCM tracks are the Linux build's WAV rip of the demo disc.
TEST_F(emulated_drive_demo_disc, flac_rip_read_back_through_its_cue_sheet)
{
    ASSERT_EQ(run_cdaconv({"-q", "-y", "--all", "D:", folder, "--format", "flac"}).exit_code, 0);
    const std::string again = folder + "-again";
    const cdaconv_result run = run_cdaconv({"-q", "-y", "-d", folder + "\\disc.cue", "--all", again});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char* name : {"Track01.wav", "Track03.wav"}) {
        wav_pcm read_back, linux;
        ASSERT_EQ(read_wav(again + "\\" + name, read_back), "");
        ASSERT_EQ(read_wav(linux_reference(std::string("linux/") + name), linux), "");
        EXPECT_TRUE(read_back.samples == linux.samples) << name;
    }
    for (const std::string& name : files_in(again + "\\"))
        DeleteFileA((again + "\\" + name).c_str());
    RemoveDirectoryA(again.c_str());
}
