// A track is read one way whatever reads it: converting it and --info's
// checksums take the same retries and give the same cause when the reading
// fails, on a disc image whose data file ends early and under the drive
// model's faults (CDA_FAULTS, preloaded).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t sector_bytes = 2352;
// Track 2 holds disc sectors 1200 to 2099; sector 1900 is 9.33 s into it.
// A track after it keeps its length when the data file is cut inside it.
const std::vector<uint32_t> lengths = {1200, 900, 300};

using cdaconv_track_reading = cdaconv_folders;

TEST_F(cdaconv_track_reading, info_and_converting_read_a_track_alike)
{
    const struct {
        const char* name;
        size_t bin_sectors;  // the data file cut to this many sectors; 0: whole
        const char* faults;  // CDA_FAULTS of the drive model, preloaded; empty: the image as it is
        const char* cause;   // the failure line after the track's path; null: both read the track
    } cases[] = {
        {"image ends inside the track", 1200 + 500, "", "the disc image ends inside this track, at 0:00:06.66 "
                                                        "(its data file is shorter than its cue sheet)\n"},
        {"sector refused three times", 0, "fail:1900:3", nullptr},
        {"sector refused every time", 0, "fail:1900:1000000",
         "read refused at 0:00:09.33 (sector 1900, unreadable after 10 retries)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disc = fresh_folder(std::string("disc-") + c.name);
        const std::string cue = disc + "/disc.cue", bin = disc + "/disc.bin";
        ASSERT_EQ(write_bin_cue(cue, noise_tracks(lengths)), "");
        if (c.bin_sectors != 0)
            fs::resize_file(bin, c.bin_sectors * sector_bytes);
        std::vector<std::string> environment;
        if (*c.faults != '\0')
            environment = {"LD_PRELOAD=" CDA_FAULT_PRELOAD, std::string("CDA_FAULTS=") + c.faults,
                           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"};
        const std::string wav = out + "/Track02.wav";
        const program_run info = run_program(CDACONV, {"-d", cue, "--info", "2"}, environment);
        const program_run convert = run_program(CDACONV, {"-q", "-d", cue, "2", wav}, environment);
        if (c.cause != nullptr) {
            const std::string line = std::string("cdaconv: D:\\Track02.cda: ") + c.cause;
            EXPECT_EQ(info.exit_code, 1);
            EXPECT_EQ(info.err, line);
            EXPECT_EQ(convert.exit_code, 1);
            EXPECT_EQ(convert.err, line);
            EXPECT_FALSE(fs::exists(wav));
            continue;
        }
        ASSERT_EQ(info.exit_code, 0) << info.err;
        ASSERT_EQ(convert.exit_code, 0) << convert.err;
        // Both hold the disc's own bytes of the track.
        const std::string crc = zlib_crc32(bin, lengths[0] * sector_bytes, lengths[1] * sector_bytes);
        EXPECT_NE(info.out.find("Checksums:   CRC32 " + crc + ", AccurateRip"), std::string::npos) << info.out;
        EXPECT_EQ(zlib_crc32(wav, 44, lengths[1] * sector_bytes), crc);
        const std::string data_size = read_file_text(wav).substr(40, 4);  // the data chunk's, little-endian
        const size_t bytes = lengths[1] * sector_bytes;
        EXPECT_EQ(data_size, (std::string{char(bytes), char(bytes >> 8), char(bytes >> 16), char(bytes >> 24)}));
        fs::remove(wav);
    }
}

}  // namespace
