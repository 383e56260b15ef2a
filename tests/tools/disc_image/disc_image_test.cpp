// The BIN/CUE writer the libcdio tests, benchmarks and demo disc rely on.
#include "tools/disc_image/disc_image.h"

#include "tests/support/test_disc.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

class disc_image : public ::testing::Test {
protected:
    // Set while gtest constructs the fixture, when the test is already the current one, so each
    // test gets a folder of its own name.
    const std::filesystem::path dir = test_scratch_dir();
};

TEST_F(disc_image, writes_tracks_back_to_back_with_their_cue_indexes)
{
    const std::string cue = (dir / "disc.cue").string();
    ASSERT_EQ(write_bin_cue(cue, {marked_track(301, 0), {1000, nullptr}, marked_track(77, 1301)}), "");

    // Indexes are minutes, seconds and sectors at 75 a second: 301 = 4 * 75 + 1 gives 00:04:01,
    // and 1301 = 17 * 75 + 26 gives 00:17:26.
    EXPECT_EQ(read_text(dir / "disc.cue"),
              "FILE \"disc.bin\" BINARY\n"
              "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:04:01\n"
              "  TRACK 03 AUDIO\n    INDEX 01 00:17:26\n");

    const std::string bin = read_text(dir / "disc.bin");
    ASSERT_EQ(bin.size(), size_t(301 + 1000 + 77) * 2352);
    // The first and last sectors of both marked tracks, where a track shifted by one sector would
    // show.
    for (uint32_t s : {0u, 300u, 1301u, 1377u}) {
        const std::vector<uint8_t> expect = marked_sectors(s, 1);
        EXPECT_EQ(0, std::memcmp(bin.data() + size_t(s) * 2352, expect.data(), 2352)) << "sector " << s;
    }
    // A track without a callback must read as zeros.
    EXPECT_EQ(bin.substr(301 * 2352, 1000 * 2352), std::string(1000 * 2352, '\0'));
}

TEST_F(disc_image, track_without_content_costs_no_disk)
{
    // A 75-minute track as holes, a one-sector track after it.
    const uint32_t long_track = 75 * 60 * 75;
    const std::string cue = (dir / "long.cue").string();
    ASSERT_EQ(write_bin_cue(cue, {{long_track, nullptr},
                                  {1, [](uint32_t, uint8_t* s) { s[0] = 0x7F; }}}),
              "");
    struct stat st {};
    ASSERT_EQ(0, ::stat((dir / "long.bin").c_str(), &st));
    EXPECT_EQ(uint64_t(st.st_size), uint64_t(long_track + 1) * 2352);
    // st_blocks counts units of 512 bytes. The file is 793,802,352 bytes long but may occupy less
    // than 1 MiB, which only holds can achieve.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 1u << 20);
    std::ifstream in(dir / "long.bin", std::ios::binary);
    // Reads the first byte behind the hole, to prove that the last track lands at its full offset.
    in.seekg(std::streamoff(uint64_t(long_track) * 2352));
    EXPECT_EQ(in.get(), 0x7F);
}

TEST_F(disc_image, refuses_discs_it_cannot_describe)
{
    const std::string cue = (dir / "bad.cue").string();
    EXPECT_NE(write_bin_cue(cue, {}), "");
    EXPECT_NE(write_bin_cue(cue, {{0, nullptr}}), "");
    // The writer must report a folder that does not exist instead of succeeding without a file.
    EXPECT_NE(write_bin_cue((dir / "missing" / "x.cue").string(), {{1, nullptr}}), "");
}

}  // namespace
