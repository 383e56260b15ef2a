// The read offset end to end: an image whose audio is a disc's delayed by N
// frames, as a drive with that offset reads it, ripped with --offset N (or
// CDA_READ_OFFSET), gives the disc's own bytes and the AccurateRip sums of
// the undelayed disc, computed here by the published algorithm.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <regex>

#include <gtest/gtest.h>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/accuraterip_reference.h"

namespace {

constexpr size_t sector_bytes = 2352;
// Every track is long enough (10 s) for --find-offset to search it.
const std::vector<uint32_t> lengths = {900, 800, 760};

// Noise-like frames, the same for every run.
std::vector<uint8_t> disc_audio()
{
    uint32_t total = 0;
    for (uint32_t l : lengths)
        total += l;
    std::vector<uint8_t> bytes(size_t{total} * sector_bytes);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The disc as a drive reading `offset` frames early (negative) or late
// returns it: frame f of the image is frame f - offset of the disc, zeros
// where that lies outside it.
std::vector<uint8_t> delayed(const std::vector<uint8_t>& audio, int offset)
{
    std::vector<uint8_t> out(audio.size(), 0);
    const int64_t frames = static_cast<int64_t>(audio.size() / 4);
    for (int64_t f = 0; f < frames; ++f)
        if (f - offset >= 0 && f - offset < frames)
            std::memcpy(&out[f * 4], &audio[(f - offset) * 4], 4);
    return out;
}

std::string write_image(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream(folder + "/" + name + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream cue(folder + "/" + name + ".cue");
    cue << "FILE \"" << name << ".bin\" BINARY\n";
    uint32_t at = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %02u:%02u:%02u\n", i + 1, at / 4500,
                      at / 75 % 60, at % 75);
        cue << line;
        at += lengths[i];
    }
    return folder + "/" + name + ".cue";
}

// The AccurateRip database's file for the undelayed disc.
std::string write_database_file(const std::string& path, const std::vector<uint8_t>& audio, bool v2)
{
    std::ofstream(path, std::ios::binary) << reference_accuraterip_file(audio.data(), lengths, v2, 10);
    return path;
}

// The data chunk of a WAV file.
std::vector<uint8_t> wav_data(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "data", 4) == 0)
            return {file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(file.size(), at + 8 + size))};
        at += 8 + size + (size & 1);
    }
    return {};
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

struct offset_case {
    const char* name;
    int offset;
    bool from_environment;
    bool v2_entries;  // the database file holds v2 sums, found through the sector-450 sums
    bool test = false;  // ripped with test & copy: the test pass reads with the offset too
};

void PrintTo(const offset_case& c, std::ostream* out)
{
    *out << c.name;
}

class cdaconv_offset : public cdaconv_folders, public testing::WithParamInterface<offset_case> {};

TEST_P(cdaconv_offset, undoes_the_drives_delay)
{
    const offset_case c = GetParam();
    const std::vector<uint8_t> audio = disc_audio();
    const std::string cue = write_image(folder, "delayed", delayed(audio, c.offset));
    std::vector<std::string> args = {"-q", "--drive", "D:=" + cue, "--all", "D:", out};
    if (c.test)
        args.insert(args.begin(), "--test");
    std::vector<std::string> environment;
    if (c.from_environment)
        environment.push_back("CDA_READ_OFFSET=" + std::to_string(c.offset));
    else
        args.insert(args.begin(), {"--offset", std::to_string(c.offset)});
    const program_run rip = run_program(CDACONV, args, environment);
    ASSERT_EQ(rip.exit_code, 0) << rip.err;

    // The disc's bytes but for the frames the drive never gave: the disc's
    // last `offset` ones, or its first |offset|.
    std::vector<uint8_t> expected = audio;
    const size_t lost = static_cast<size_t>(std::abs(c.offset)) * 4;
    if (c.offset > 0)
        std::memset(expected.data() + expected.size() - lost, 0, lost);
    else
        std::memset(expected.data(), 0, lost);
    const std::string log = read_text(out + "/rip.log");
    char offset_line[64];
    std::snprintf(offset_line, sizeof offset_line, "Read offset: %+d sample frames\n", c.offset);
    EXPECT_NE(log.find(offset_line), std::string::npos) << log;
    size_t start = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i + 1));
        const size_t size = lengths[i] * sector_bytes;
        const std::vector<uint8_t> got = wav_data(out + "/Track0" + std::to_string(i + 1) + ".wav");
        ASSERT_EQ(got.size(), size);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + static_cast<std::ptrdiff_t>(start)));
        // The sums of the disc itself: the frames lost lie in those the
        // edge tracks leave out.
        const reference_ar_sums sums = reference_accuraterip(audio.data() + start, size, i == 0, i + 1 == lengths.size());
        const std::string line = "AccurateRip: v1 " + sum_hex(sums.v1) + ", v2 " + sum_hex(sums.v2) + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
        start += size;
    }
    if (c.test) {
        size_t matches = 0;
        for (size_t at = log.find("test and copy: match"); at != std::string::npos;
             at = log.find("test and copy: match", at + 1))
            ++matches;
        EXPECT_EQ(matches, lengths.size()) << log;
    }
    // The zeros are said, on the track that has them, once.
    EXPECT_NE(log.find("  offset:    " + std::to_string(std::abs(c.offset)) + " frames from outside"),
              std::string::npos) << log;

    // --info TRACK gives the same sums of a middle track, read with the offset.
    std::vector<std::string> info = {"--info", "--json", "--drive", "D:=" + cue, "D:\\Track02.cda"};
    if (!c.from_environment)
        info.insert(info.begin(), {"--offset", std::to_string(c.offset)});
    const program_run described = run_program(CDACONV, info, environment);
    ASSERT_EQ(described.exit_code, 0) << described.err;
    const reference_ar_sums middle = reference_accuraterip(audio.data() + lengths[0] * sector_bytes,
                                                 lengths[1] * sector_bytes, false, false);
    EXPECT_NE(described.out.find("\"accuraterip_v1\": \"" + sum_hex(middle.v1) + "\""), std::string::npos)
        << described.out;
    EXPECT_NE(described.out.find("\"accuraterip_v2\": \"" + sum_hex(middle.v2) + "\""), std::string::npos)
        << described.out;

    // --find-offset names the offset first, every track matching.
    const std::string database = write_database_file(folder + "/dBAR.bin", audio, c.v2_entries);
    const program_run found =
        run_program(CDACONV, {"--find-offset", "--accuraterip", database, "--drive", "D:=" + cue, "D:"});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    char first_line[96];
    std::snprintf(first_line, sizeof first_line, "offset %+d: 3 of 3 tracks match (confidence 10, 9, 8)\n",
                  c.offset);
    EXPECT_EQ(found.out.substr(0, found.out.find('\n') + 1), first_line) << found.out;
    // -d's image is the drive searched, its letter named or not.
    for (const std::vector<std::string>& drive : {std::vector<std::string>{"-d", cue}, {"-d", cue, "D:"}}) {
        std::vector<std::string> by_d_args = {"--find-offset", "--accuraterip", database};
        by_d_args.insert(by_d_args.end(), drive.begin(), drive.end());
        const program_run by_d = run_program(CDACONV, by_d_args);
        EXPECT_EQ(by_d.exit_code, 0) << by_d.err;
        EXPECT_EQ(by_d.out, found.out);
    }

    // Ripped with the offset, every track is found in the unshifted disc's
    // database file.
    const std::string checked =
        fresh_folder(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-checked");
    std::vector<std::string> verified = {"-q", "--accuraterip", database, "--drive", "D:=" + cue,
                                         "--all", "D:", checked};
    if (!c.from_environment)
        verified.insert(verified.begin(), {"--offset", std::to_string(c.offset)});
    const program_run accurate = run_program(CDACONV, verified, environment);
    ASSERT_EQ(accurate.exit_code, 0) << accurate.err;
    const std::string checked_log = read_text(checked + "/rip.log");
    EXPECT_NE(checked_log.find("Verdict: All tracks accurately ripped\n"), std::string::npos) << checked_log;
    const char* version = c.v2_entries ? "v2" : "v1";
    for (const int confidence : {10, 9, 8})
        EXPECT_NE(checked_log.find("verdict:   accurate (" + std::string(version) + ", confidence " +
                                   std::to_string(confidence) + ")"),
                  std::string::npos)
            << checked_log;
}

INSTANTIATE_TEST_SUITE_P(offsets, cdaconv_offset,
                         testing::Values(offset_case{"plus_667", 667, false, false},
                                         offset_case{"minus_1164_v2", -1164, false, true},
                                         offset_case{"plus_6_from_the_environment", 6, true, false},
                                         offset_case{"plus_667_with_test", 667, false, false, true}),
                         [](const testing::TestParamInfo<offset_case>& p) { return std::string(p.param.name); });

// A file for another disc is refused before any reading; one whose sums
// match at no offset gives one line and exit 1.
TEST_F(cdaconv_folders, find_offset_refuses_other_discs_and_says_when_none_matches)
{
    const std::vector<uint8_t> audio = disc_audio();
    const std::string cue = write_image(folder, "disc", audio);
    const std::string database = write_database_file(folder + "/dBAR.bin", audio, false);
    std::string bytes = read_text(database);
    // Another disc: its first id one more.
    std::string other = bytes;
    other[1] = static_cast<char>(other[1] + 1);
    std::ofstream(folder + "/other.bin", std::ios::binary) << other;
    const program_run refused =
        run_program(CDACONV, {"--find-offset", "--accuraterip", folder + "/other.bin", "--drive", "D:=" + cue, "D:"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("the AccurateRip file is for disc 003-"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    // Every track's sum changed: nothing matches.
    for (size_t entry = 0; entry < lengths.size(); ++entry)
        bytes[13 + entry * 9 + 1] = static_cast<char>(bytes[13 + entry * 9 + 1] ^ 0x55);
    std::ofstream(folder + "/wrong.bin", std::ios::binary) << bytes;
    const program_run none =
        run_program(CDACONV, {"--find-offset", "--accuraterip", folder + "/wrong.bin", "--drive", "D:=" + cue, "D:"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "cdaconv: no read offset from -2940 to +2940 makes a track of the disc match " + folder +
                            "/wrong.bin\n");
}

// A silent track matches at every offset its silence covers: it is left
// out of the search, and a disc of nothing else has no offset to find.
TEST_F(cdaconv_folders, find_offset_leaves_silent_tracks_out)
{
    std::vector<uint8_t> audio = disc_audio();
    std::fill(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(size_t{lengths[0]} * sector_bytes), 0);
    const std::string cue = write_image(folder, "disc", audio);
    const std::string database = write_database_file(folder + "/dBAR.bin", audio, false);
    const program_run found =
        run_program(CDACONV, {"--find-offset", "--accuraterip", database, "--drive", "D:=" + cue, "D:"});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(found.out, "offset +0: 2 of 2 tracks match (confidence 9, 8)\n");

    const std::vector<uint8_t> silence(audio.size(), 0);
    const std::string silent_cue = write_image(folder, "silent", silence);
    const std::string silent_database = write_database_file(folder + "/silent-dBAR.bin", silence, false);
    const program_run none = run_program(
        CDACONV, {"--find-offset", "--accuraterip", silent_database, "--drive", "D:=" + silent_cue, "D:"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "cdaconv: the tracks searched are silent: no read offset can be found on this disc\n");
}

TEST(cdaconv_offset_option, refuses_offsets_out_of_range)
{
    for (const char* bad : {"5881", "-5881", "1.5", "12a", ""}) {
        SCOPED_TRACE(bad);
        const program_run run = run_program(CDACONV, {"--offset", bad, "D:\\Track01.cda", "x.wav"});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find("--offset needs a whole number of sample frames from -5880 to 5880"),
                  std::string::npos) << run.err;
        const program_run env = run_program(CDACONV, {"D:\\Track01.cda", "x.wav"}, {std::string("CDA_READ_OFFSET=") + bad});
        EXPECT_EQ(env.exit_code, std::string(bad).empty() ? 1 : 2) << env.err;
    }
}

// A bad CDA_READ_OFFSET stops only what reads a disc.
TEST(cdaconv_offset_option, bad_environment_offset_leaves_help_version_and_verify_log_alone)
{
    const std::vector<std::string> bad = {"CDA_READ_OFFSET=12a"};
    const program_run help = run_program(CDACONV, {"--help"}, bad);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: cdaconv", 0), 0u) << help.out;
    const program_run version = run_program(CDACONV, {"--version"}, bad);
    EXPECT_EQ(version.exit_code, 0) << version.err;
    EXPECT_EQ(version.out.rfind("cdaconv ", 0), 0u) << version.out;
    const program_run verify = run_program(CDACONV, {"--verify-log", "no-such-rip.log"}, bad);
    EXPECT_EQ(verify.err.find("CDA_READ_OFFSET"), std::string::npos) << verify.err;
    EXPECT_NE(verify.err.find("No such file or directory"), std::string::npos) << verify.err;
}

}  // namespace
