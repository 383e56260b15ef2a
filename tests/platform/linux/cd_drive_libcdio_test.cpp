// The libcdio drive backend on BIN/CUE images, read through the track reader
// as the plug-in reads a drive.
#include "platform/cd_drive.h"
#include "cdrom/cd_track_reader.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>
#include <cdio/cdio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t packet = 4 * cd_sector_bytes;
constexpr uint8_t guard = 0xC5;

// Three tracks whose lengths are not multiples of a packet.
const std::vector<uint32_t> lengths = {301, 1000, 77};

class libcdio_image : public ::testing::Test {
protected:
    void SetUp() override
    {
        uint32_t start = 0;
        for (uint32_t n : lengths) {
            starts.push_back(start);
            start += n;
        }
    }

    // The BIN's bytes, its partial last sector padded with zeros as a burner
    // writes it.
    std::vector<uint8_t> bin_bytes() const
    {
        std::ifstream in(bin, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        bytes.resize((bytes.size() + cd_sector_bytes - 1) / cd_sector_bytes * cd_sector_bytes);
        return bytes;
    }

    // Reads the track in 9408-byte steps until the reader stops; every read
    // must deliver bytes of the image and leave the buffer's tail alone.
    // Returns the last result (0 at the end, read_failed on a refusal).
    uint32_t read_track(cd_track_reader& reader, const std::vector<uint8_t>& image,
                        std::vector<uint8_t>& got)
    {
        std::vector<uint8_t> buffer(packet + 32);
        for (;;) {
            std::fill(buffer.begin(), buffer.end(), guard);
            const uint32_t at = reader.next_sector;
            const uint32_t n = reader.read_sectors(buffer.data(), packet);
            if (n == 0 || n == cd_track_reader::read_failed)
                return n;
            EXPECT_EQ(n % cd_sector_bytes, 0u);
            const size_t offset = size_t(at) * cd_sector_bytes;
            EXPECT_LE(offset + n, image.size());
            if (offset + n > image.size())
                return n;
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, image.begin() + offset))
                << "sector " << at;
            EXPECT_TRUE(std::all_of(buffer.begin() + n, buffer.end(), [](uint8_t b) { return b == guard; }));
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
    }

    test_disc disc{'D', marked_tracks(lengths)};
    const std::string& bin = disc.bin();
    std::vector<uint32_t> starts;
};

TEST_F(libcdio_image, toc_gives_the_cue_sheets_tracks)
{
    cd_track_reader reader;
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    const cd_toc& toc = reader.toc;
    EXPECT_EQ(toc.first_track, 1);
    EXPECT_EQ(toc.last_track, 3);
    EXPECT_EQ((toc.length[0] << 8) | toc.length[1], 2 + 8 * 4);
    // Track starts 0, 301, 1301 and the lead-out 1378, 150 sectors on.
    const uint8_t msf[4][3] = {{0, 2, 0}, {0, 6, 1}, {0, 19, 26}, {0, 20, 28}};
    const uint8_t numbers[4] = {1, 2, 3, 0xAA};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(toc.entries[i].track_number, numbers[i]);
        EXPECT_EQ(toc.entries[i].control_adr, 0x10);  // audio
        EXPECT_EQ(toc.entries[i].address[1], msf[i][0]);
        EXPECT_EQ(toc.entries[i].address[2], msf[i][1]);
        EXPECT_EQ(toc.entries[i].address[3], msf[i][2]);
    }
}

TEST_F(libcdio_image, each_track_reads_exactly_the_images_bytes)
{
    const std::vector<uint8_t> image = bin_bytes();
    ASSERT_EQ(image.size(), size_t(1378) * cd_sector_bytes);
    for (size_t t = 0; t < lengths.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t + 1));
        const std::string path = "D:\\Track0" + std::to_string(t + 1) + ".cda";
        cd_track_reader reader;
        ASSERT_EQ(reader.open_track(path.c_str()), cd_toc_status::ok);
        EXPECT_EQ(reader.track_number, int32_t(t + 1));
        EXPECT_EQ(reader.first_sector, int32_t(starts[t]));
        EXPECT_EQ(reader.last_sector, int32_t(starts[t] + lengths[t] - 1));
        EXPECT_EQ(reader.duration_seconds(), int32_t(lengths[t] / 75));
        std::vector<uint8_t> got;
        EXPECT_EQ(read_track(reader, image, got), 0u);
        ASSERT_EQ(got.size(), size_t(lengths[t]) * cd_sector_bytes);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + size_t(starts[t]) * cd_sector_bytes));
        EXPECT_EQ(reader.drive_handle, nullptr);
    }
}

TEST_F(libcdio_image, track_beyond_the_last_is_not_on_the_disc)
{
    cd_track_reader reader;
    EXPECT_EQ(reader.open_track("D:\\Track04.cda"), cd_toc_status::not_on_disc);
}

TEST_F(libcdio_image, missing_or_unset_drive_gives_no_drive_and_no_output)
{
    const drive_mapping missing_image('D', (test_scratch_dir() / "absent.cue").string());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    cd_toc_status missing;
    {
        cd_track_reader reader;
        missing = reader.open_track("D:\\Track01.cda");
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing, cd_toc_status::no_drive);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    // A letter with no variable falls back to the machine's own drive: only
    // looked at on a machine without one.
    const drive_mapping unmapped('Q');
    if (std::filesystem::exists("/dev/cdrom"))
        GTEST_SKIP() << "this machine has an optical drive";
    cd_track_reader reader;
    EXPECT_EQ(reader.open_track("Q:\\Track01.cda"), cd_toc_status::no_drive);
}

// libcdio takes the lead-out of a BIN/CUE image from the BIN file's size and
// cuts reads that reach past it while reporting success.
TEST_F(libcdio_image, read_reaching_past_the_lead_out_is_refused)
{
    cd_drive drive = cd_platform_drive();
    cd_drive_handle h = drive.ops->open(drive.env, "\\\\.\\D:", nullptr);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buffer(packet, guard);
    uint32_t delivered = 12345;
    EXPECT_FALSE(drive.ops->read_raw(drive.env, h, 1376, 4, buffer.data(), &delivered));
    EXPECT_FALSE(drive.ops->read_raw(drive.env, h, 0xFFFFFF6Au, 4, buffer.data(), &delivered));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == guard; }));
    ASSERT_TRUE(drive.ops->read_raw(drive.env, h, 1376, 2, buffer.data(), &delivered));
    EXPECT_EQ(delivered, 2 * cd_sector_bytes);
    drive.ops->release(drive.env, h);
}

TEST_F(libcdio_image, bin_shorter_than_its_cue_sheet_never_yields_unwritten_bytes)
{
    // The file ends 1000 bytes into sector 1100, inside track 2 (301..1300).
    std::filesystem::resize_file(bin, uint64_t(1100) * cd_sector_bytes + 1000);
    const std::vector<uint8_t> image = bin_bytes();

    cd_track_reader reader;
    ASSERT_EQ(reader.open_track("D:\\Track02.cda"), cd_toc_status::ok);
    EXPECT_EQ(reader.last_sector, 1300);  // the cue sheet's length
    std::vector<uint8_t> got;
    EXPECT_EQ(read_track(reader, image, got), cd_track_reader::read_failed);
    // Up to the file's last sector, padded: 301..1100.
    EXPECT_EQ(got.size(), size_t(800) * cd_sector_bytes);
    EXPECT_EQ(reader.next_sector, 1101u);

    cd_track_reader third;
    EXPECT_EQ(third.open_track("D:\\Track03.cda"), cd_toc_status::past_lead_out);  // starts past the end
}

TEST_F(libcdio_image, bin_ending_inside_the_last_track_shortens_it)
{
    std::filesystem::resize_file(bin, uint64_t(1368) * cd_sector_bytes + 1000);
    const std::vector<uint8_t> image = bin_bytes();
    cd_track_reader reader;
    ASSERT_EQ(reader.open_track("D:\\Track03.cda"), cd_toc_status::ok);
    EXPECT_EQ(reader.last_sector, 1368);  // the partial sector padded
    std::vector<uint8_t> got;
    EXPECT_EQ(read_track(reader, image, got), 0u);
    EXPECT_EQ(got.size(), size_t(1369 - 1301) * cd_sector_bytes);
}

}  // namespace
