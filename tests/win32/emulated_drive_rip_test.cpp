// cdaconv.exe and the Windows cda.plg rip tracks of D:, an audio-CD drive
// emulated under wine from a disc image: CreateFileA on \\.\D:,
// IOCTL_CDROM_READ_TOC and IOCTL_CDROM_RAW_READ go through wine's own CD-ROM
// layer. Every output is compared with the image's bytes.
#include "tests/win32/emulated_cd_drive.h"

#include "platform/cd_geometry.h"
#include "tests/support/musicbrainz_reference.h"
#include "tests/support/sector_content.h"
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <utility>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

namespace {

std::string track_file(int track)
{
    char name[32];
    std::snprintf(name, sizeof name, "D:\\Track%02d.cda", track);
    return name;
}

std::string output_path(const std::string& name)
{
    return emulated_drive_folder() + "\\" + name;
}

// The whole of `track` as the image holds it.
void expect_track_ripped(const emulated_disc& disc, int track, const std::string& wav)
{
    const uint64_t sectors = disc.track_sectors[static_cast<size_t>(track - disc.first_track)];
    EXPECT_EQ(compare_wav_with_disc(wav, disc, uint64_t{emulated_disc_track_start(disc, track)} * cd_sector_bytes,
                                    sectors * cd_sector_bytes),
              "")
        << track_file(track);
}

void expect_balanced(const cdaconv_result& run)
{
    EXPECT_GT(run.drive_opens, 0) << run.output;
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive\n" << run.output;
}

// The sample bytes of a 16-bit stereo WAV file (behind its 44-byte header).
std::vector<uint8_t> wav_samples(const std::string& wav)
{
    std::ifstream in(wav, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44)
        return {};
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 40, 4);
    if (bytes.size() < 44 + size_t(size))
        return {};
    return {bytes.begin() + 44, bytes.begin() + 44 + std::ptrdiff_t(size)};
}

// Disc frames [first, first + count) of the image, zeros outside the disc.
std::vector<uint8_t> disc_frames(const emulated_disc& disc, int64_t first, int64_t count)
{
    std::ifstream in(emulated_disc_bin(disc), std::ios::binary);
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> out(size_t(count) * 4, 0);
    for (int64_t f = 0; f < count; ++f)
        if (first + f >= 0 && size_t(first + f) * 4 < all.size())
            std::memcpy(out.data() + f * 4, all.data() + (first + f) * 4, 4);
    return out;
}

}  // namespace

// Lengths around the packet of four sectors, a disc that starts at track 3.
TEST(emulated_drive, rips_tracks_of_odd_lengths_byte_for_byte)
{
    const emulated_disc disc{"odd-lengths", {1, 5, 301, 2}, 3};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    for (int track = 3; track <= 6; ++track) {
        const std::string wav = output_path("odd.wav");
        const cdaconv_result run = run_cdaconv({"-q", "-y", track_file(track), wav});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        expect_track_ripped(disc, track, wav);
        expect_balanced(run);
        DeleteFileA(wav.c_str());
    }
}

TEST(emulated_drive, rips_every_track_with_all)
{
    const emulated_disc disc{"three-tracks", {900, 1234, 377}};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    const std::string folder = output_path("all");
    const cdaconv_result run = run_cdaconv({"-q", "-y", "--all", "D:", folder});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (int track = 1; track <= 3; ++track) {
        char name[32];
        std::snprintf(name, sizeof name, "\\Track%02d.wav", track);
        expect_track_ripped(disc, track, folder + name);
        DeleteFileA((folder + name).c_str());
    }
    // The rip log and cue sheet beside the tracks, and nothing else.
    EXPECT_TRUE(DeleteFileA((folder + "\\rip.log").c_str()));
    EXPECT_TRUE(DeleteFileA((folder + "\\disc.cue").c_str()));
    EXPECT_EQ(files_in(folder + "\\").size(), 0u);
    RemoveDirectoryA(folder.c_str());
    expect_balanced(run);
}

// The pregaps that cdaconv.exe finds through wine's IOCTL_CDROM_SEEK_AUDIO_MSF
// and IOCTL_CDROM_READ_Q_CHANNEL, which the emulated drive answers from its
// image's sub-channel, equal the sheet's INDEX 00 entries.
TEST(emulated_drive, gaps_of_the_sub_channel_are_the_images_index_00)
{
    const emulated_disc disc{"gaps", {900, 1234, 377}};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    const std::string cue = emulated_drive_folder() + "\\discs\\gaps.cue";
    std::string sheet;
    {
        std::ifstream in(cue, std::ios::binary);
        sheet.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Track 2 from sector 900 with 150 sectors of pregap, track 3 from 2134
    // with 75.
    for (const auto& [track, index00] : {std::pair{"TRACK 02", "00:10:00"}, std::pair{"TRACK 03", "00:27:34"}}) {
        const size_t at = sheet.find("INDEX 01", sheet.find(track));
        ASSERT_NE(at, std::string::npos) << sheet;
        sheet.insert(at, std::string("INDEX 00 ") + index00 + "\n    ");
    }
    std::ofstream(cue, std::ios::binary) << sheet;
    const cdaconv_result run = run_cdaconv({"--info", "D:"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("gap detection: done, pregaps: track 2 00:02.00, track 3 00:01.00"),
              std::string::npos)
        << run.output;
    EXPECT_GT(run.subchannel_reads, 0);
    expect_balanced(run);
}

// An Enhanced CD whose drive does not say where its sessions start: the
// data track lies more than 11,400 sectors after the last audio track, so
// that track ends 11,400 sectors before it, in the listing, the MusicBrainz
// id and the rip.
TEST(emulated_drive, enhanced_cd_audio_ends_before_the_session_gap)
{
    constexpr uint32_t music = 18032, gap = 11400;
    emulated_disc disc{"enhanced", {900, music + gap, 300}};
    uint32_t start = 0;
    for (size_t i = 0; i < disc.track_sectors.size(); ++i) {
        const uint32_t first = start;
        disc.content.push_back(
            {disc.track_sectors[i], [first](uint32_t s, uint8_t* out) { fill_marked_sector(first + s, out); }, i == 2});
        start += disc.track_sectors[i];
    }
    ASSERT_EQ(emulated_drive_insert(disc), "");
    const cdaconv_result info = run_cdaconv({"--info", "D:"});
    ASSERT_EQ(info.exit_code, 0) << info.output;
    EXPECT_NE(info.output.find("    2  audio     900     18032   00:12.00  04:00.32"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("    3  data    30332       300"), std::string::npos) << info.output;
    // MusicBrainz counts the audio session alone: tracks 1 and 2, its end
    // 11,400 sectors before the data track (lead-in included).
    const std::string musicbrainz = musicbrainz_reference_id(1, {30332 - 11400 + 150, 150, 900 + 150});
    EXPECT_NE(info.output.find("MusicBrainz disc id: " + musicbrainz), std::string::npos) << info.output;
    const std::string wav = output_path("enhanced-track02.wav");
    const cdaconv_result rip = run_cdaconv({"-q", "-y", track_file(2), wav});
    ASSERT_EQ(rip.exit_code, 0) << rip.output;
    EXPECT_EQ(compare_wav_with_disc(wav, disc, uint64_t{900} * cd_sector_bytes, uint64_t{music} * cd_sector_bytes), "");
    DeleteFileA(wav.c_str());
    expect_balanced(rip);
}

// -ss and -t cut at sample frames: 4 bytes each.
TEST(emulated_drive, cuts_start_and_length_at_sample_frames)
{
    const emulated_disc disc{"cuts", {600, 1500}};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    struct cut {
        std::vector<std::string> options;
        uint64_t first_frame, frames;
    };
    const uint64_t track_frames = 1500ull * cd_frames_per_sector;
    const cut cuts[] = {
        {{"-ss", "1.5", "-t", "0.5"}, 66150, 22050},
        {{"-ss", "7"}, 7 * 44100, track_frames - 7 * 44100},
        {{"-t", "0.01"}, 0, 441},
    };
    for (const cut& c : cuts) {
        const std::string wav = output_path("cut.wav");
        std::vector<std::string> arguments{"-q", "-y"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(track_file(2));
        arguments.push_back(wav);
        const cdaconv_result run = run_cdaconv(arguments);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(compare_wav_with_disc(wav, disc, 600ull * cd_sector_bytes + c.first_frame * 4, c.frames * 4), "")
            << c.options[0] << " " << c.options[1];
        expect_balanced(run);
        DeleteFileA(wav.c_str());
    }
}

// A whole 74-minute track of a sparse image.
TEST(emulated_drive, rips_a_74_minute_track_whole)
{
    const emulated_disc disc{"74-minutes", {74 * 60 * cd_sectors_per_second}, 1, true};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    const std::string wav = output_path("long.wav");
    const auto start = std::chrono::steady_clock::now();
    const cdaconv_result run = run_cdaconv({"-q", "-y", track_file(1), wav});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::printf("74-minute track ripped under wine in %.2f s\n", took.count());
    expect_track_ripped(disc, 1, wav);
    expect_balanced(run);
    DeleteFileA(wav.c_str());
}

// Two converters at once read two tracks of the drive, each through its own
// handle.
TEST(emulated_drive, two_converters_rip_two_tracks_at_once)
{
    const emulated_disc disc{"two-at-once", {3000, 2500}};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    DeleteFileA((emulated_drive_folder() + "\\drive.log").c_str());
    cdaconv_process first = start_cdaconv({"-q", "-y", track_file(1), output_path("one.wav")}, "one.out");
    cdaconv_process second = start_cdaconv({"-q", "-y", track_file(2), output_path("two.wav")}, "two.out");
    const cdaconv_result one = wait_cdaconv(first);
    const cdaconv_result two = wait_cdaconv(second);
    ASSERT_EQ(one.exit_code, 0) << one.output;
    ASSERT_EQ(two.exit_code, 0) << two.output;
    expect_track_ripped(disc, 1, output_path("one.wav"));
    expect_track_ripped(disc, 2, output_path("two.wav"));
    expect_balanced(two);  // the log holds both converters' handles
    DeleteFileA(output_path("one.wav").c_str());
    DeleteFileA(output_path("two.wav").c_str());
}

namespace {

// The hidden track through wine's CD-ROM layer: the disc's first track
// (track 1, or track 3 of a disc numbered from 3) starts 750 sectors in.
// With a read offset Track00 and that track joined are the disc's frames
// moved by it (none lost, none doubled); D:\Track00.cda is ripped alone.
void expect_hidden_track_read_with_the_offset(int first)
{
    const emulated_disc disc{"hidden" + std::to_string(first), {1500, 500}, first};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    const std::string cue = emulated_drive_folder() + "\\discs\\" + disc.name + ".cue";
    std::string sheet;
    {
        std::ifstream in(cue, std::ios::binary);
        sheet.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string start = "INDEX 01 00:00:00";
    const size_t at = sheet.find(start, sheet.find("TRACK 0" + std::to_string(first)));
    ASSERT_NE(at, std::string::npos) << sheet;
    sheet.replace(at, start.size(), "INDEX 00 00:00:00\n    INDEX 01 00:10:00");
    std::ofstream(cue, std::ios::binary) << sheet;
    constexpr int64_t hidden = 750 * int64_t{cd_frames_per_sector};
    for (const int offset : {667, -667}) {
        SCOPED_TRACE(offset);
        const std::string folder = output_path("hidden" + std::to_string(offset));
        const cdaconv_result run =
            run_cdaconv({"-q", "-y", "--offset", std::to_string(offset), "--all", "D:", folder});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::vector<uint8_t> joined = wav_samples(folder + "\\Track00.wav");
        EXPECT_EQ(joined.size(), size_t(hidden) * 4);
        char name[32];
        std::snprintf(name, sizeof name, "\\Track%02d.wav", first);
        const std::vector<uint8_t> track = wav_samples(folder + name);
        joined.insert(joined.end(), track.begin(), track.end());
        EXPECT_TRUE(joined == disc_frames(disc, offset, 2 * hidden)) << "the files differ from the disc";
        for (const std::string& file : files_in(folder + "\\"))
            DeleteFileA((folder + "\\" + file).c_str());
        RemoveDirectoryA(folder.c_str());
        expect_balanced(run);
    }
    const std::string wav = output_path("track00.wav");
    const cdaconv_result run = run_cdaconv({"-q", "-y", "D:\\Track00.cda", wav});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(compare_wav_with_disc(wav, disc, 0, 750 * uint64_t{cd_sector_bytes}), "");
    DeleteFileA(wav.c_str());
    expect_balanced(run);
}

}  // namespace

TEST(emulated_drive, hidden_track_is_read_with_the_offset)
{
    expect_hidden_track_read_with_the_offset(1);
}

TEST(emulated_drive, hidden_track_before_track_3_is_read_with_the_offset)
{
    expect_hidden_track_read_with_the_offset(3);
}
