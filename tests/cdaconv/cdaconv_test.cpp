// cdaconv end to end: the program converts through the framework and the
// real cda.plg; the images are read by the libcdio drive backend.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include <cmath>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

// A disc image and where its tracks lie in its BIN file.
struct image_disc {
    std::string cue;
    std::string bin;
    std::vector<std::pair<size_t, size_t>> tracks;  // first sector, sectors

    // Numbers tracks from 1, as the disc does. Number 0 wraps to a huge index, so it and numbers
    // past the last track make at() throw. For the lengths 301, 1000 and 77, track 2 is the pair
    // {301, 1000} and covers bytes 707,952 up to 3,059,952. Each call reads the whole BIN file
    // again, so the bytes are those on disk at that moment.
    std::vector<uint8_t> track_bytes(int number) const
    {
        const std::vector<uint8_t> all = read_file(bin);
        const auto [first, count] = tracks.at(static_cast<size_t>(number - 1));
        // The range is not checked here; it relies on disc_from_cue having bounded the last track
        // by the file's size.
        return {all.begin() + static_cast<std::ptrdiff_t>(first * cd_sector_bytes),
                all.begin() + static_cast<std::ptrdiff_t>((first + count) * cd_sector_bytes)};
    }
    // The value for --drive: it lets the image stand for drive D:, the letter the track paths in
    // these tests use.
    std::string drive() const { return "D:=" + cue; }
};

// Reads the track layout back from a CUE sheet ("INDEX 01 mm:ss:ff").
image_disc disc_from_cue(const std::string& cue)
{
    // The BIN file is taken to lie beside the sheet under the same name; the sheet's own file
    // entry is not consulted.
    image_disc disc{cue, fs::path(cue).replace_extension(".bin").string(), {}};
    std::ifstream in(cue);
    std::string line;
    // Holds one entry more than there are tracks once the end of the file is added below.
    std::vector<size_t> starts;
    // Matches INDEX 01 only, so a pause marked INDEX 00 counts as the tail of the track before it.
    const std::regex index(R"(INDEX 01 (\d+):(\d+):(\d+))");
    // The starts serve as sector positions in the BIN file, and times in a CUE sheet count from
    // that file's beginning. Adding cd_lead_in_sectors therefore undoes the lead-in that
    // cd_msf_to_sector takes off: 00:04:01 has to give 4 * 75 + 1 = 301.
    for (std::smatch m; std::getline(in, line);)
        if (std::regex_search(line, m, index))
            starts.push_back(size_t(cd_lead_in_sectors + cd_msf_to_sector(uint8_t(std::stoul(m[1])), uint8_t(std::stoul(m[2])),
                                                                          uint8_t(std::stoul(m[3])))));
    // The end of the file closes the last track. The division drops a partial sector at the end.
    starts.push_back(fs::file_size(disc.bin) / cd_sector_bytes);
    // Each track runs to the start of the next one. Writing the test as i + 1 < size keeps it free
    // of unsigned wrap-around; a sheet without an INDEX 01 line leaves one entry and so no tracks.
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        disc.tracks.emplace_back(starts[i], starts[i + 1] - starts[i]);
    return disc;
}

// Three tracks of noise-like PCM whose lengths are not whole packets.
image_disc write_pcm_disc(const std::string& folder)
{
    // The seek test relies on the second length: 1000 sectors are 588,000 sample frames, or 13 1/3
    // seconds.
    const std::vector<uint32_t> lengths = {301, 1000, 77};
    const std::string cue = folder + "/pcm.cue";
    // An empty string means success, otherwise the text tells what failed. EXPECT is used because
    // ASSERT can't leave a function that returns a value.
    EXPECT_EQ(write_bin_cue(cue, noise_tracks(lengths)), "");
    return disc_from_cue(cue);
}

// A one-track disc holding `payload`, zero-padded to whole sectors.
image_disc write_payload_disc(const std::string& folder, const std::vector<uint8_t>& payload)
{
    // Rounds up to whole sectors: with sectors of 2,352 bytes, a payload of 2,353 bytes takes two.
    const uint32_t sectors = static_cast<uint32_t>((payload.size() + cd_sector_bytes - 1) / cd_sector_bytes);
    const std::string cue = folder + "/payload.cue";
    EXPECT_EQ(write_bin_cue(cue, {bytes_track(sectors, payload)}), "");
    return disc_from_cue(cue);
}

// Runs the built program as a process of its own and returns its exit code and both output
// streams. Environment entries have the form NAME=value; the failure test uses one to make an
// allocation fail.
program_run cdaconv(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
{
    return run_program(CDACONV, args, environment);
}

// What ffmpeg's own DTS decoder makes of the same bytes, as a WAV.
sound_file ffmpeg_decode_dts(const std::vector<uint8_t>& stream, const std::string& folder)
{
    const std::string in = folder + "/ffmpeg-in.dts", out = folder + "/ffmpeg-out.wav";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffmpeg opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                              static_cast<std::streamsize>(stream.size()));
    // The input format is forced to dts, so ffmpeg does not have to guess it from the content.
    // 16-bit output allows a value-by-value comparison with cdaconv's WAV, and -nostdin keeps
    // ffmpeg away from the test's own input.
    const program_run run = run_program(CDA_FFMPEG, {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                                                     "dts", "-i", in, "-c:a", "pcm_s16le", out});
    // A failed run is recorded but does not stop the function; the caller then gets whatever could
    // be read, possibly an empty sound_file. That is why callers assert on the channels or the
    // length before comparing samples.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    sound_file decoded;
    EXPECT_TRUE(read_sound_file(out, decoded));
    fs::remove(in);
    fs::remove(out);
    return decoded;
}

// The base class supplies `folder` for inputs and `out` for results. Several tests compare the
// full listing of `out`, so they rely on it being empty when they start.
class cdaconv_cli : public cdaconv_folders {};

TEST_F(cdaconv_cli, pcm_tracks_to_wav_hold_the_image_bytes)
{
    const image_disc disc = write_pcm_disc(folder);
    // Both spellings of a track file's path.
    const char* paths[] = {"D:\\Track01.cda", "D:/Track02.cda", "D:\\Track03.cda"};
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(paths[number - 1]);
        const std::string wav = out + "/t" + std::to_string(number) + ".wav";
        const program_run run = cdaconv({"--drive", disc.drive(), paths[number - 1], wav});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        sound_file back;
        ASSERT_TRUE(read_sound_file(wav, back));
        EXPECT_EQ(back.container, sound_container::wav);
        EXPECT_EQ(back.bits_per_sample, 16);
        EXPECT_EQ(back.channels, 2);
        EXPECT_EQ(back.sample_rate, 44100);
        EXPECT_TRUE(sample_bytes(back.samples) == disc.track_bytes(number));
        // Not a terminal: one summary line.
        EXPECT_NE(run.err.find("D:"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"t1.wav", "t2.wav", "t3.wav"}));
}

TEST_F(cdaconv_cli, flac_and_raw_outputs_carry_the_same_samples)
{
    const image_disc disc = write_pcm_disc(folder);
    const program_run flac = cdaconv({"-q", "--drive", disc.drive(), "D:\\Track01.cda", out + "/t1.flac"});
    ASSERT_EQ(flac.exit_code, 0) << flac.err;
    EXPECT_EQ(flac.err, "");  // -q
    sound_file back;
    ASSERT_TRUE(read_sound_file(out + "/t1.flac", back));
    EXPECT_EQ(back.container, sound_container::flac);
    EXPECT_TRUE(sample_bytes(back.samples) == disc.track_bytes(1));

    const program_run raw = cdaconv({"-q", "--drive", disc.drive(), "D:\\Track03.cda", "-"});
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    const std::vector<uint8_t> expected = disc.track_bytes(3);
    EXPECT_TRUE(std::vector<uint8_t>(raw.out.begin(), raw.out.end()) == expected);
}

// Cuts track 2 by time and compares the result with the same range of the image. A start of 1.5 s
// is frame 66,150, which is 112.5 sectors, so the cut falls in the middle of a sector.
TEST_F(cdaconv_cli, seek_and_length_cut_at_exact_sample_frames)
{
    const image_disc disc = write_pcm_disc(folder);
    const std::vector<uint8_t> track = disc.track_bytes(2);  // 1000 sectors, 588,000 frames
    // Expected positions are seconds times 44,100: 1.5 s gives 66,150 and 0.5 s gives 22,050. The
    // plain and the colon spellings must agree. A length beyond the end is clipped: from 12 s
    // (frame 529,200) 58,800 frames remain, although a minute is asked for. A length of 0.01 s is
    // 441 frames, less than one sector of 588.
    struct {
        std::vector<std::string> options;
        size_t first_frame, frames;
    } cases[] = {
        {{"-ss", "1.5", "-t", "0.5"}, 66150, 22050},
        {{"-ss", "12"}, 529200, 588000 - 529200},
        {{"-ss", "0:01.5", "-t", "00:00:00.5"}, 66150, 22050},
        {{"-ss", "0:00:12", "-t", "1:00"}, 529200, 588000 - 529200},
        {{"-t", "0.01"}, 0, 441},
        {{"-t", "100"}, 0, 588000},
        {{"-ss", "13.3"}, 586530, 1470},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        const std::string wav = out + "/cut.wav";
        // All cases write the same file, so -y is needed from the second one on.
        args.insert(args.end(), {"-y", "--drive", disc.drive(), "D:\\Track02.cda", wav});
        const program_run run = cdaconv(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        sound_file back;
        ASSERT_TRUE(read_sound_file(wav, back));
        // A frame is two 16-bit samples, hence 4 bytes: frame 66,150 begins at byte 264,600 of the
        // track.
        const std::vector<uint8_t> expected(track.begin() + static_cast<std::ptrdiff_t>(c.first_frame * 4),
                                            track.begin() + static_cast<std::ptrdiff_t>((c.first_frame + c.frames) * 4));
        // `samples` counts single values, two to a stereo frame.
        EXPECT_EQ(back.samples.size(), c.frames * 2);
        EXPECT_TRUE(sample_bytes(back.samples) == expected);
    }
}

// Compares the decoded track with a second decoder instead of a stored result. The lengths must be
// equal, but the samples only have to be close, as two decoders need not round alike.
TEST_F(cdaconv_cli, dts_track_decodes_as_ffmpeg_decodes_it)
{
    const image_disc demo = disc_from_cue(CDA_DEMO_CUE);
    const program_run run = cdaconv({"--drive", demo.drive(), "D:\\Track02.cda", out + "/dts.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // ffmpeg gets the track's sectors straight from the image, so both decoders start from the
    // same bytes.
    sound_file ours, reference = ffmpeg_decode_dts(demo.track_bytes(2), folder);
    ASSERT_TRUE(read_sound_file(out + "/dts.wav", ours));
    ASSERT_EQ(reference.channels, 2);
    EXPECT_EQ(ours.channels, reference.channels);
    EXPECT_EQ(ours.sample_rate, reference.sample_rate);
    EXPECT_EQ(ours.samples.size(), reference.samples.size());
    const double snr = snr_db(reference.samples, ours.samples);
    // At 50 dB the error is about 1/316 of the signal's amplitude: room for rounding, but not for
    // a shift or a swapped channel.
    EXPECT_GE(snr, 50.0);
    std::printf("against ffmpeg: %.1f dB over %zu samples\n", snr, ours.samples.size());
}

// -ss 1.5 on a DTS-CD track: the input format seeks to whole seconds, where
// no DTS frame begins, yet the output is the track decoded from its start
// (by ffmpeg) from sample frame 66,150 on: no offset, no sample lost.
TEST_F(cdaconv_cli, dts_track_from_a_second_and_a_half_starts_at_frame_66150)
{
    const image_disc demo = disc_from_cue(CDA_DEMO_CUE);
    const program_run run = cdaconv({"--drive", demo.drive(), "-ss", "1.5", "D:\\Track02.cda", out + "/cut.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    sound_file ours, reference = ffmpeg_decode_dts(demo.track_bytes(2), folder);
    ASSERT_TRUE(read_sound_file(out + "/cut.wav", ours));
    ASSERT_EQ(ours.channels, reference.channels);
    // 1.5 s * 44,100 = 66,150.
    const size_t channels = static_cast<size_t>(ours.channels), start = 66150;
    // These two guards keep the search below inside both vectors: the furthest frame it reads is
    // 12,287 in ours and start + 13,311 in the reference.
    ASSERT_GT(reference.samples.size(), (start + 20000) * channels);
    ASSERT_GT(ours.samples.size(), 20000 * channels);

    // The offset at which the first channel agrees best with the reference,
    // over a window of 8,192 frames, among offsets of up to ±1,024 frames.
    const auto sample = [channels](const std::vector<int16_t>& v, size_t frame) {
        return static_cast<double>(v[frame * channels]);
    };
    // The search tells a wrong position apart from a wrong decoding: a shift shows as a best
    // offset other than 0, while the SNR below would merely be low.
    int best = 0;
    // A correlation lies between -1 and 1, so the first offset tried always replaces this value.
    double best_score = -2;
    for (int offset = -1024; offset <= 1024; ++offset) {
        double dot = 0, ours_energy = 0, reference_energy = 0;
        // Starting 4,096 frames in leaves room for the negative offsets and keeps the first frames
        // after the cut out of the search; the SNR check further down covers those.
        for (size_t n = 4096; n < 4096 + 8192; ++n) {
            const double a = sample(ours.samples, n);
            // The sum is made in int because the offset may be negative.
            const double b = sample(reference.samples, static_cast<size_t>(static_cast<int>(start + n) + offset));
            dot += a * b;
            ours_energy += a * a;
            reference_energy += b * b;
        }
        // Dividing by both energies makes the score independent of loudness. The small constant
        // prevents a division by zero, so silence scores 0.
        const double score = dot / std::sqrt(ours_energy * reference_energy + 1e-9);
        if (score > best_score) {
            best_score = score;
            best = offset;
        }
    }
    EXPECT_EQ(best, 0) << "correlation " << best_score;
    // The reference from the cut to the end of the track. Unlike the search window it includes the
    // first samples after the cut, where a decoder started without its history would differ.
    const std::vector<int16_t> expected(reference.samples.begin() + static_cast<std::ptrdiff_t>(start * channels),
                                        reference.samples.end());
    EXPECT_EQ(ours.samples.size(), expected.size());
    const double snr = snr_db(expected, ours.samples);
    EXPECT_GE(snr, 50.0);
    std::printf("from frame 66,150 against ffmpeg: %.1f dB\n", snr);
}

// A DTS-CD track from a scratched disc: one frame whose header is damaged
// becomes silence, the track keeps its length and layout, and the rest is
// ffmpeg's decoding of the undamaged stream.
TEST_F(cdaconv_cli, damaged_dts_frame_becomes_silence_with_one_warning)
{
    // The damaged frame starts at byte 20 * 2,048 = 40,960. Its 2,048 bytes take the place of 512
    // stereo frames on the disc, so it begins at 10,240 / 44,100 = 0.23 s, the time the warning
    // must give.
    const size_t frame_bytes = 2048, bad = 20;  // 14-bit little-endian frames
    const std::vector<uint8_t> stream = read_file(CDA_FIXTURE_DIR "/dts_stereo_le14.bin");
    // Asks for more than 60 frames, so that plenty of good audio follows the damage.
    ASSERT_GT(stream.size(), 3 * bad * frame_bytes);
    std::vector<uint8_t> damaged = stream;
    // Confirms that a frame really begins here. Were the fixture's frame size different, the test
    // would stop instead of damaging some other byte.
    ASSERT_EQ(damaged[bad * frame_bytes], 0xFF);
    ASSERT_EQ(damaged[bad * frame_bytes + 1], 0x1F);
    // The byte is changed in place and nothing is removed, so the later frames keep their
    // positions.
    damaged[bad * frame_bytes + 1] = 0x00;  // its sync word
    const image_disc disc = write_payload_disc(folder, damaged);
    const program_run run = cdaconv({"--drive", disc.drive(), "D:\\Track01.cda", out + "/dts.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Ties the count, the track path and the time of the first bad frame to one line of the
    // output.
    EXPECT_NE(run.err.find("cdaconv: D:\\Track01.cda: warning: 1 damaged DTS frame replaced by silence, the first "
                           "at 0:00:00.23\n"),
              std::string::npos)
        << run.err;
    // The rip log of --all keeps the warning the terminal showed.
    const program_run all = cdaconv({"--all", "--drive", disc.drive(), "D:", out + "/all"});
    ASSERT_EQ(all.exit_code, 0) << all.err;
    const std::vector<uint8_t> log = read_file(out + "/all/rip.log");
    const std::string log_text(log.begin(), log.end());
    EXPECT_NE(log_text.find("D:\\Track01.cda: 1 damaged DTS frame replaced by silence, the first at 0:00:00.23"),
              std::string::npos)
        << log_text;
    // The log must not claim there were no warnings beside the one it lists.
    EXPECT_EQ(log_text.find("Warnings: none"), std::string::npos) << log_text;

    // The reference is decoded from the undamaged stream, padded with zeros to the length of the
    // track on the disc, so both decoders see the same number of bytes.
    std::vector<uint8_t> padded = stream;
    padded.resize(disc.track_bytes(1).size(), 0);
    const sound_file reference = ffmpeg_decode_dts(padded, folder);
    sound_file ours;
    ASSERT_TRUE(read_sound_file(out + "/dts.wav", ours));
    EXPECT_EQ(ours.channels, reference.channels);
    ASSERT_EQ(ours.samples.size(), reference.samples.size());
    // Counts single values: a frame holds 512 * 2 = 1,024, so the gap begins at value 20,480.
    const size_t frame_values = 512 * 2, before = bad * frame_values;
    const auto part = [](const std::vector<int16_t>& v, size_t from, size_t to) {
        return std::vector<int16_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                    v.begin() + static_cast<std::ptrdiff_t>(to));
    };
    EXPECT_GE(snr_db(part(reference.samples, 0, before), part(ours.samples, 0, before)), 50.0);
    // The gap must be exactly zero; being merely quiet is not enough.
    const std::vector<int16_t> gap = part(ours.samples, before, before + frame_values);
    EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](int16_t v) { return v == 0; }));
    // Skips the gap and the frame after it. A DTS decoder's synthesis filter carries history from
    // frame to frame, so the first frame after the silence can't match the reference. The
    // comparison resumes at value 22,528.
    const size_t settled = before + 2 * frame_values, end = ours.samples.size();
    EXPECT_GE(snr_db(part(reference.samples, settled, end), part(ours.samples, settled, end)), 50.0);
}

// Every frame damaged (a channel arrangement libdca refuses): no track.
TEST_F(cdaconv_cli, dts_track_without_one_good_frame_is_an_error)
{
    const size_t frame_bytes = 1792;  // 16-bit big-endian frames
    std::vector<uint8_t> stream = read_file(CDA_FIXTURE_DIR "/dts_stereo_be16.bin");
    // Steps frame by frame and leaves out an incomplete frame at the end.
    for (size_t at = 0; at + frame_bytes <= stream.size(); at += frame_bytes) {
        // Each step must land on the start of a frame, which confirms the frame size assumed
        // above.
        ASSERT_EQ(stream[at], 0x7F);
        // The OR touches a single byte of the header and leaves the frame's start intact, so
        // frames are still found but can't be decoded.
        stream[at + 7] |= 0x02;
    }
    const image_disc disc = write_payload_disc(folder, stream);
    const program_run run = cdaconv({"--drive", disc.drive(), "D:\\Track01.cda", out + "/dts.wav"});
    EXPECT_EQ(run.exit_code, 1);
    // rfind with position 0 can match at the start only, so this checks that the message opens the
    // output.
    EXPECT_EQ(run.err.rfind("cdaconv: D:\\Track01.cda: no DTS frame of the track could be decoded", 0), 0u) << run.err;
    // No file may be left behind, not even an empty WAV.
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
}

TEST_F(cdaconv_cli, surround_dts_track_gives_an_extensible_wav_with_its_channel_mask)
{
    const image_disc disc = write_payload_disc(folder, read_file(CDA_FIXTURE_DIR "/dts_51_le14.bin"));
    const program_run run = cdaconv({"--drive", disc.drive(), "D:\\Track01.cda", out + "/51.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    sound_file ours, reference = ffmpeg_decode_dts(disc.track_bytes(1), folder);
    ASSERT_TRUE(read_sound_file(out + "/51.wav", ours));
    ASSERT_EQ(reference.channels, 6);
    EXPECT_EQ(ours.container, sound_container::wav_extensible);
    EXPECT_EQ(ours.bits_per_sample, 16);
    EXPECT_EQ(ours.channels, 6);
    // Front left, right, centre, LFE, side left, side right.
    EXPECT_EQ(ours.channel_mask, 0x60Fu);
    EXPECT_EQ(ours.samples.size(), reference.samples.size());
    const double snr = snr_db(reference.samples, ours.samples);
    EXPECT_GE(snr, 50.0);
    std::printf("against ffmpeg: %.1f dB over %zu samples\n", snr, ours.samples.size());
}

TEST_F(cdaconv_cli, copy_of_dts_track_is_byte_exact)
{
    const image_disc demo = disc_from_cue(CDA_DEMO_CUE);
    const program_run run = cdaconv({"--copy", "--drive", demo.drive(), "D:\\Track02.cda", out + "/copy.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    sound_file back;
    ASSERT_TRUE(read_sound_file(out + "/copy.wav", back));
    EXPECT_EQ(back.container, sound_container::wav);
    EXPECT_EQ(back.bits_per_sample, 16);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.sample_rate, 44100);
    EXPECT_TRUE(sample_bytes(back.samples) == demo.track_bytes(2));
}

// The framework hands a DTS track out one frame a packet; frames of 4,302
// bytes end inside stereo sample frames, whose bytes the copy joins again.
TEST_F(cdaconv_cli, copy_of_dts_track_with_frames_ending_mid_sample_is_byte_exact)
{
    // 4,302 bytes are 1,075 stereo frames and 2 bytes over. Dropping or padding those 2 bytes
    // would shift the rest of the track.
    const image_disc disc = write_payload_disc(folder, read_file(CDA_FIXTURE_DIR "/dts_stereo_24k_le14.bin"));
    const program_run run = cdaconv({"--copy", "--drive", disc.drive(), "D:\\Track01.cda", out + "/copy.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    sound_file back;
    ASSERT_TRUE(read_sound_file(out + "/copy.wav", back));
    EXPECT_TRUE(sample_bytes(back.samples) == disc.track_bytes(1));
}

TEST_F(cdaconv_cli, info_describes_tracks_without_converting)
{
    const image_disc demo = disc_from_cue(CDA_DEMO_CUE);
    const program_run pcm = cdaconv({"--info", "--drive", demo.drive(), "D:\\Track01.cda"});
    ASSERT_EQ(pcm.exit_code, 0) << pcm.err;
    // Looks for pieces of the report, with the column spacing included. Entries without a line end
    // fix only the beginning of their line.
    for (const char* field : {"Format:      CDA (CDA format)\n", "Codec:       cda_audio", "Channels:    2",
                              "Sample rate: 44100 Hz\n", "Duration:    0:00:20 (20 s)\n"})
        EXPECT_NE(pcm.out.find(field), std::string::npos) << field << " in\n" << pcm.out;
    const program_run dts = cdaconv({"--info", "--drive", demo.drive(), "D:\\Track02.cda"});
    ASSERT_EQ(dts.exit_code, 0) << dts.err;
    for (const char* field : {"Codec:       dca (id 0x15004)", "Channels:    2 (FL FR)", "Duration:    0:00:10 (10 s)\n"})
        EXPECT_NE(dts.out.find(field), std::string::npos) << field << " in\n" << dts.out;
    // --info must not create any output file.
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
}

TEST_F(cdaconv_cli, all_rips_every_track_and_stops_after_the_last)
{
    const image_disc demo = disc_from_cue(CDA_DEMO_CUE);
    const program_run run = cdaconv({"--all", "--drive", demo.drive(), "D:", out});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Besides the three tracks, --all leaves a CUE sheet and a log.
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav", "disc.cue", "rip.log"}));
    // Track 2 is left out because it holds DTS and is decoded on the way, so its WAV does not
    // equal the bytes on the disc.
    for (int number : {1, 3}) {
        sound_file back;
        ASSERT_TRUE(read_sound_file(out + "/Track0" + std::to_string(number) + ".wav", back));
        EXPECT_TRUE(sample_bytes(back.samples) == demo.track_bytes(number));
    }
    // One line a track and the total.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    EXPECT_NE(run.err.find("D: 3 audio tracks: 3 written to " + out + ", 0 failed\n"), std::string::npos) << run.err;
}

// Goes through failures at different stages: opening the drive, finding the track, reading it,
// writing the output and loading the plug-in. Each must end in exit code 1 and a single message,
// and leave the output folder as it was.
TEST_F(cdaconv_cli, failures_exit_one_with_their_message_and_leave_nothing)
{
    const image_disc disc = write_pcm_disc(folder);
    // A second copy whose BIN file ends 500 sectors into track 2.
    const std::string short_folder = fresh_folder("short-bin");
    fs::copy_file(disc.cue, short_folder + "/pcm.cue");
    fs::copy_file(disc.bin, short_folder + "/pcm.bin");
    // Keeps 801 sectors. The image ends 500 sectors into track 2, at 500 / 75 = 6.666 s, which the
    // message cuts to 0:00:06.66 without rounding.
    fs::resize_file(short_folder + "/pcm.bin", (301 + 500) * cd_sector_bytes);
    std::ofstream(out + "/existing.wav") << "keep";
    // A plain file used as a folder below, which makes creating an output under it fail.
    std::ofstream(folder + "/a-file") << "not a folder";

    struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        // Empty by default, so just the case that makes an allocation fail has to name it.
        std::vector<std::string> environment = {};
    } cases[] = {
        {"no such drive", {"--drive", "D:=" + folder + "/missing.cue", "D:\\Track01.cda", out + "/x.wav"},
         "D:\\Track01.cda: no such file: " + folder + "/missing.cue (CDA_DRIVE_D)"},
        {"no such track", {"--drive", disc.drive(), "D:\\Track09.cda", out + "/x.wav"},
         "D:\\Track09.cda: no track 9 on the disc in drive D:"},
        {"image ends inside the track", {"--drive", "D:=" + short_folder + "/pcm.cue", "D:\\Track02.cda", out + "/x.wav"},
         "D:\\Track02.cda: the disc image ends inside this track, at 0:00:06.66"},
        {"output not writable", {"--drive", disc.drive(), "D:\\Track01.cda", folder + "/a-file/x.wav"},
         "output not writable"},
        {"existing output", {"--drive", disc.drive(), "D:\\Track01.cda", out + "/existing.wav"},
         "existing.wav: output exists (use -y to overwrite it)"},
        {"no plug-in", {"--plugin", folder + "/none.plg", "--drive", disc.drive(), "D:\\Track01.cda", out + "/x.wav"},
         "cannot load plug-in"},
        {"no memory for the stream", {"--drive", disc.drive(), "D:\\Track01.cda", out + "/x.wav"},
         "D:\\Track01.cda: out of memory while opening the track", {"CDA_HOST_FAIL=new_stream:1"}},
        {"--all on a drive without a disc", {"--all", "--drive", "E:=" + folder + "/missing.cue", "E:", out},
         "E: no such file: " + folder + "/missing.cue (CDA_DRIVE_E)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const program_run run = cdaconv(c.args, c.environment);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.rfind("cdaconv: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Checked after each case, since they all share this folder: one left-over file would
        // otherwise be blamed on a later case.
        EXPECT_EQ(folder_entries(out), std::vector<std::string>{"existing.wav"});
        // Partial output goes by the ending .part; none may survive a failure.
        for (const std::string& name : folder_entries(folder))
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
    // The refused overwrite must have left the old content in place, not just the file's name.
    const std::vector<uint8_t> kept = read_file(out + "/existing.wav");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");

    // With -y the existing file gives way.
    const program_run replaced = cdaconv({"-y", "--drive", disc.drive(), "D:\\Track03.cda", out + "/existing.wav"});
    ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
    sound_file back;
    ASSERT_TRUE(read_sound_file(out + "/existing.wav", back));
    EXPECT_TRUE(sample_bytes(back.samples) == disc.track_bytes(3));
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"existing.wav"});
}

TEST(cdaconv_usage, bad_usage_exits_two_with_the_usage)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"D:\\Track01.cda"},
        {"D:\\Track01.cda", "out.wav", "extra"},
        {"--bogus", "D:\\Track01.cda", "out.wav"},
        {"-ss", "soon", "D:\\Track01.cda", "out.wav"},
        {"-t", "-1", "D:\\Track01.cda", "out.wav"},
        {"-ss", "1:60", "D:\\Track01.cda", "out.wav"},
        {"-ss", "1::2", "D:\\Track01.cda", "out.wav"},
        {"-ss", "1:2:3:4", "D:\\Track01.cda", "out.wav"},
        {"-t", "1:-2", "D:\\Track01.cda", "out.wav"},
        {"--format", "mp3", "--all", "D:", "outdir"},
        {"--format", "flac", "D:\\Track01.cda", "out.wav"},
        {"--json", "D:\\Track01.cda", "out.wav"},
        {"-ss"},
        {"D:\\Track01.cda", "out.mp3"},
        {"--drive", "D:/disc.cue", "D:\\Track01.cda", "out.wav"},
        {"--all", "D", "outdir"},
        {"--info", "D:\\Track01.cda", "out.wav"},
        {"--info", "--all", "D:", "outdir"},
        {"--name", "a/%t", "--all", "D:", "outdir"},
        {"--name", "a\\%t", "--all", "D:", "outdir"},
        {"--name", "%t", "D:\\Track01.cda", "out.wav"},
        {"--tag", "=x", "D:\\Track01.cda", "out.wav"},
        {"--tag", "NOVALUE", "D:\\Track01.cda", "out.wav"},
    };
    // --help is short: the forms of the command line and the most used
    // options, a screen of 80 columns, and the manual named for the rest.
    const program_run help = cdaconv({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: cdaconv", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("cdaconv(1)"), std::string::npos) << help.out;
    std::istringstream lines(help.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(line.size(), 79u) << line;
    EXPECT_LE(count, 24);
    for (const char* option : {"-d PATH", "-ss TIME", "--format wav|flac", "--offset N", "--test", "-y", "--version"})
        EXPECT_NE(help.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    // Bad usage: one line that says what is wrong, then that usage.
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const program_run run = cdaconv(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err.rfind("cdaconv: ", 0), 0u) << run.err;
        const size_t usage = run.err.find("\nusage: cdaconv");
        ASSERT_NE(usage, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), usage) << run.err;
        EXPECT_EQ(run.err.substr(usage + 1), help.out);
        EXPECT_EQ(run.out, "");
    }
    const program_run version = cdaconv({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("cdaconv ", 0), 0u) << version.out;
}

}  // namespace
