// The hidden track (Track00, the audio before the disc's first track) read
// and converted as every track: with a read offset the files joined are
// the disc's bytes moved by it, none lost or doubled; the test pass, the
// retries and the tags are every track's; it is ripped alone, listed by
// --info, and found before the first track of a disc numbered from 3.
// Expected bytes come from the image file, moved by the offset here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/test_files.h"

namespace {

constexpr size_t sector_bytes = 2352;
constexpr int64_t frames_per_sector = 588;
// 2000 sectors: the hidden track 0 ... 749, then two tracks.
constexpr uint32_t disc_sectors = 2000, hidden_sectors = 750;

const char hidden_sheet[] = "PERFORMER \"The Band\"\nTITLE \"The Album\"\nSONGWRITER \"The Writer\"\n"
                            "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                            "    INDEX 00 00:00:00\n    INDEX 01 00:10:00\n  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n";

program_run cdaconv(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
{
    return run_program(CDACONV, args, environment);
}

// disc.bin of `dir`, every byte from a linear congruential generator (no
// two frames alike), and `sheet` beside it as disc.cue.
std::string write_noise_image(const std::string& dir, const std::string& sheet)
{
    std::vector<char> bytes(size_t(disc_sectors) * sector_bytes);
    uint32_t x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 23);
    }
    std::ofstream(dir + "/disc.bin", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(dir + "/disc.cue", std::ios::binary) << sheet;
    return dir + "/disc.cue";
}

// Disc frames [first, first + count) of the image, zeros outside the disc:
// what a read with offset N gives for frames first - N ...
std::vector<uint8_t> disc_frames(const std::string& bin, int64_t first, int64_t count)
{
    const std::vector<uint8_t> all = read_file(bin);
    const int64_t total = int64_t(all.size() / 4);
    std::vector<uint8_t> out(size_t(count) * 4, 0);
    for (int64_t f = 0; f < count; ++f)
        if (first + f >= 0 && first + f < total)
            std::copy_n(all.begin() + std::ptrdiff_t((first + f) * 4), 4, out.begin() + std::ptrdiff_t(f * 4));
    return out;
}

std::vector<uint8_t> sound_bytes(const std::string& path)
{
    sound_file back;
    EXPECT_TRUE(read_sound_file(path, back)) << path;
    return sample_bytes(back.samples);
}

// CRC-32 by its published definition (reflected 0xEDB88320), bit by bit.
std::string crc32_hex(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08X", ~crc);
    return text;
}

// The rip log's entry of the track named `track`, up to the next blank line.
std::string log_entry(const std::string& log, const std::string& track)
{
    const size_t at = log.find(track + "\n");
    return at == std::string::npos ? "(no entry of " + track + ")" : log.substr(at, log.find("\n\n", at) - at);
}

class cdaconv_hidden_track : public cdaconv_folders {};

// --all with a read offset: Track00, Track01 and Track02 joined are the
// disc's frames from N on (zeros where the offset reaches outside the
// disc): no frame is lost between Track00 and Track01 (N > 0) or doubled
// (N < 0). Offset 0 is the control row.
TEST_F(cdaconv_hidden_track, files_joined_are_the_disc_moved_by_the_offset)
{
    const std::string cue = write_noise_image(folder, hidden_sheet);
    const int64_t total = int64_t(disc_sectors) * frames_per_sector;
    for (const int offset : {0, 667, -667, 3, -1200}) {
        SCOPED_TRACE(offset);
        const std::string target = out + "/" + std::to_string(offset);
        const program_run rip = cdaconv({"-q", "--offset", std::to_string(offset), "-d", cue, "--all", target});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        std::vector<uint8_t> joined;
        for (const char* name : {"/Track00.wav", "/Track01.wav", "/Track02.wav"}) {
            const std::vector<uint8_t> part = sound_bytes(target + name);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        ASSERT_EQ(joined.size(), size_t(total) * 4);
        EXPECT_TRUE(joined == disc_frames(folder + "/disc.bin", offset, total)) << "the files differ from the disc";
        const std::vector<uint8_t> hidden =
            disc_frames(folder + "/disc.bin", offset, int64_t(hidden_sectors) * frames_per_sector);
        EXPECT_NE(log_entry(read_text(target + "/rip.log"), "D:\\Track00.cda (the hidden track before track 1)")
                      .find("CRC32:     " + crc32_hex(hidden)),
                  std::string::npos)
            << read_text(target + "/rip.log");
    }
}

// The test pass, the tags (the disc's CD-Text and --tag) and the container
// are every track's: metaflac reads the tags, the log the test CRC32.
TEST_F(cdaconv_hidden_track, test_pass_and_tags_are_every_tracks)
{
    const std::string cue = write_noise_image(folder, hidden_sheet);
    const program_run rip = cdaconv({"-q", "--test", "--offset", "30", "--format", "flac", "--tag", "GENRE=Field",
                                     "-d", cue, "--all", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    const std::vector<uint8_t> hidden =
        disc_frames(folder + "/disc.bin", 30, int64_t(hidden_sectors) * frames_per_sector);
    EXPECT_TRUE(sound_bytes(out + "/Track00.flac") == hidden);
    const std::string entry =
        log_entry(read_text(out + "/rip.log"), "D:\\Track00.cda (the hidden track before track 1)");
    EXPECT_NE(entry.find("test CRC32: " + crc32_hex(hidden)), std::string::npos) << entry;
    EXPECT_NE(entry.find("test and copy: match"), std::string::npos) << entry;
    const program_run tags = run_program("metaflac", {"--export-tags-to=-", out + "/Track00.flac"});
    ASSERT_EQ(tags.exit_code, 0) << tags.err;
    for (const char* tag : {"TRACKNUMBER=0\n", "ALBUM=The Album\n", "ARTIST=The Band\n", "ALBUMARTIST=The Band\n",
                            "COMPOSER=The Writer\n", "GENRE=Field\n"})
        EXPECT_NE(tags.out.find(tag), std::string::npos) << tag << tags.out;
    // Track 1's title is track 1's.
    EXPECT_EQ(tags.out.find("TITLE=One"), std::string::npos) << tags.out;
}

// A sector of the hidden track refused three times is read again, as in
// every track: the file is whole and the log lists the position.
TEST_F(cdaconv_hidden_track, refused_sector_is_read_again)
{
    const std::string cue = write_noise_image(folder, hidden_sheet);
    const program_run rip =
        cdaconv({"-q", "-d", cue, "--all", out},
                {"LD_PRELOAD=" CDA_FAULT_PRELOAD, "CDA_FAULTS=fail:300:3",
                 "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    EXPECT_TRUE(sound_bytes(out + "/Track00.wav") ==
                disc_frames(folder + "/disc.bin", 0, int64_t(hidden_sectors) * frames_per_sector));
    const std::string entry =
        log_entry(read_text(out + "/rip.log"), "D:\\Track00.cda (the hidden track before track 1)");
    EXPECT_NE(entry.find("suspicious positions: 0:00:04.00 (sector 300)"), std::string::npos) << entry;
}

// Track00 alone, by number, by its track file's name and in --info; with a read
// offset it is what --all writes, and -ss/-t cut it at sample frames.
TEST_F(cdaconv_hidden_track, ripped_alone_and_listed)
{
    const std::string cue = write_noise_image(folder, hidden_sheet);
    const int64_t frames = int64_t(hidden_sectors) * frames_per_sector;
    const struct {
        std::vector<std::string> args;
        int64_t first, count;  // disc frames expected
    } rows[] = {
        {{"-d", cue, "0"}, 0, frames},
        {{"-d", cue, "Track00.cda"}, 0, frames},
        {{"-d", cue, "00", "--offset", "-700"}, -700, frames},
        {{"--drive", "D:=" + cue, "D:\\Track00.cda", "--offset", "700"}, 700, frames},
        {{"-d", cue, "0", "-ss", "1.5", "-t", "2", "--offset", "6"}, 66150 + 6, 88200},
    };
    for (const auto& row : rows) {
        const std::string file = out + "/h" + std::to_string(&row - rows) + ".wav";
        SCOPED_TRACE(file);
        std::vector<std::string> args = row.args;
        args.push_back(file);
        const program_run run = cdaconv(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(sound_bytes(file) == disc_frames(folder + "/disc.bin", row.first, row.count));
    }
    const std::string crc = crc32_hex(disc_frames(folder + "/disc.bin", 0, frames));
    const program_run info = cdaconv({"-d", cue, "--info", "0"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("D:\\Track00.cda (the hidden track before track 1)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("CRC32 " + crc), std::string::npos) << info.out;
    const program_run json = cdaconv({"--drive", "D:=" + cue, "--info", "D:\\Track00.cda", "--json"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("\"sectors\": 750"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"crc32\": \"" + crc + "\""), std::string::npos) << json.out;
}

// A disc whose first track starts at its first sector has no Track00: one
// line, exit 1, no file.
TEST_F(cdaconv_hidden_track, disc_without_one_refuses_track00)
{
    const std::string cue = write_noise_image(
        folder, "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-d", cue, "0", out + "/h.wav"}, {"-d", cue, "--info", "0"}}) {
        const program_run run = cdaconv(args);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "cdaconv: D:\\Track00.cda: the disc in drive D: has no hidden track (track 1 starts at "
                           "the disc's first sector)\n");
    }
    EXPECT_TRUE(folder_entries(out).empty());
}

// A disc numbered from 3 whose track 3 starts 750 sectors in: the audio
// before it is listed and ripped as Track00, and the rip's disc.cue, read
// back, starts track 3 where the disc does, with the disc's ids.
TEST_F(cdaconv_hidden_track, disc_numbered_from_three_keeps_its_hidden_track)
{
    const std::string cue = write_noise_image(folder, "FILE \"disc.bin\" BINARY\n  TRACK 03 AUDIO\n"
                                                      "    INDEX 00 00:00:00\n    INDEX 01 00:10:00\n"
                                                      "  TRACK 04 AUDIO\n    INDEX 01 00:20:00\n");
    const program_run listing = cdaconv({"-d", cue, "--info"});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    EXPECT_NE(listing.out.find("hidden track before track 3: 750 sectors (00:10.00), holds audio\n"),
              std::string::npos)
        << listing.out;
    const program_run rip = cdaconv({"-q", "-d", cue, "--all", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    EXPECT_EQ(folder_entries(out),
              (std::vector<std::string>{"Track00.wav", "Track03.wav", "Track04.wav", "disc.cue", "rip.log"}));
    EXPECT_TRUE(sound_bytes(out + "/Track00.wav") ==
                disc_frames(folder + "/disc.bin", 0, int64_t(hidden_sectors) * frames_per_sector));
    // The sheet read back: track 3 at sector 750 and 4 at 1500, as on the
    // disc; so the ids computed from either are the same.
    const program_run again = cdaconv({"-d", out + "/disc.cue", "--info", "--json"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_NE(again.out.find("{\"number\": 3, \"type\": \"audio\", \"start\": 750,"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("{\"number\": 4, \"type\": \"audio\", \"start\": 1500,"), std::string::npos)
        << again.out;
    const program_run original = cdaconv({"-d", cue, "--info", "--json"});
    for (const char* key : {"\"accuraterip_id\"", "\"musicbrainz_id\""}) {
        const size_t a = original.out.find(key), b = again.out.find(key);
        ASSERT_NE(a, std::string::npos) << original.out;
        ASSERT_NE(b, std::string::npos) << again.out;
        EXPECT_EQ(original.out.substr(a, 80), again.out.substr(b, 80));
    }
}

}  // namespace
