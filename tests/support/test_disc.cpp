/*
 * Makes tracks whose content comes from callbacks, one sector at a time, writes them as BIN/CUE
 * pairs and keeps a pair mapped to a drive letter for the life of an object. Images and scratch
 * folders share one randomly named root, which a global gtest environment removes after the last
 * test. A test_disc depends on its order of steps: the image is written, the BIN path is derived
 * from the CUE path, and only then is the letter mapped.
 */
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

namespace fs = std::filesystem;

namespace {

// This program's folder under the temporary folder, a new one each run.
const fs::path& scratch_root()
{
    // Runs once, on the first call. create_directory returns false for a folder that already
    // exists, so the loop draws another number until it has made the folder itself.
    static const fs::path root = [] {
        std::random_device random;
        for (;;) {
            const fs::path p = fs::temp_directory_path() / ("cda-test-" + std::to_string(random()));
            if (fs::create_directory(p))
                return p;
        }
    }();
    return root;
}

// Removes the scratch folders after the last test.
class scratch_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(scratch_root(), ec);
    }
};

// gtest takes ownership of the environment and deletes it, so nothing here does.
[[maybe_unused]] ::testing::Environment* const scratch_cleanup =
    ::testing::AddGlobalTestEnvironment(new scratch_environment);

std::string write_image(char letter, const std::vector<disc_image_track>& tracks, int first_track)
{
    // Numbers the images, so two discs in the same letter within one test get files of their own:
    // disc_D_1.cue, then disc_D_2.cue.
    static std::atomic<int> images = 0;
    const fs::path cue = test_scratch_dir() / (std::string("disc_") + letter + "_" + std::to_string(++images) + ".cue");
    const std::string error = write_bin_cue(cue.string(), tracks, first_track);
    EXPECT_EQ(error, "") << "disc image for drive " << letter;
    return cue.string();
}

}  // namespace

fs::path test_scratch_dir()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    std::string name = "program";
    if (const ::testing::TestInfo* test = unit.current_test_info())
        name = std::string(test->test_suite_name()) + "." + test->name();
    else if (const ::testing::TestSuite* suite = unit.current_test_suite())
        name = suite->name();
    // Names of parameterized tests contain slashes, which would otherwise turn into nested
    // folders.
    std::replace(name.begin(), name.end(), '/', '_');
    const fs::path dir = scratch_root() / name;
    fs::create_directories(dir);
    return dir;
}

disc_image_track marked_track(uint32_t sectors, uint32_t disc_first_sector)
{
    return {sectors, [disc_first_sector](uint32_t index, uint8_t* sector) {
                fill_marked_sector(disc_first_sector + index, sector);
            }};
}

namespace {

// Tracks of these lengths one after the other, each sector filled by `fill`
// with its disc sector.
std::vector<disc_image_track> tracks_of(const std::vector<uint32_t>& lengths, void (*fill)(uint32_t, uint8_t*))
{
    std::vector<disc_image_track> tracks;
    uint32_t first = 0;
    for (uint32_t sectors : lengths) {
        // The callback captures `first` by value, so each track keeps its own start: lengths 301
        // and 1000 start at sectors 0 and 301.
        tracks.push_back({sectors, [first, fill](uint32_t index, uint8_t* sector) { fill(first + index, sector); }});
        first += sectors;
    }
    return tracks;
}

}  // namespace

std::vector<disc_image_track> marked_tracks(const std::vector<uint32_t>& lengths)
{
    return tracks_of(lengths, fill_marked_sector);
}

std::vector<disc_image_track> noise_tracks(const std::vector<uint32_t>& lengths)
{
    return tracks_of(lengths, fill_noise_sector);
}

disc_image_track stream_track(uint32_t sectors, std::vector<uint8_t> stream)
{
    // Copies of the callback share this one buffer, which lives as long as the last of them.
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(stream));
    return {sectors, [shared](uint32_t index, uint8_t* sector) { fill_stream_sector(*shared, index, sector); }};
}

disc_image_track bytes_track(uint32_t sectors, std::vector<uint8_t> bytes, size_t at)
{
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return {sectors, [shared, at](uint32_t index, uint8_t* sector) {
                // Byte b of the sector is byte (start + b - at) of the bytes.
                const size_t start = size_t(index) * cd_sector_bytes;
                const size_t end = start + cd_sector_bytes;
                // Copies only the overlap of sector and bytes. With at = 2350 and four bytes,
                // sector 0 gets two bytes at offset 2350 and sector 1 the other two at offset 0.
                // Nothing else is written, so the zeros elsewhere must already be in the buffer.
                const size_t from = std::max(start, at);
                const size_t to = std::min(end, at + shared->size());
                if (from < to)
                    std::copy(shared->begin() + long(from - at), shared->begin() + long(to - at),
                              sector + (from - start));
            }};
}

std::string no_drive_source()
{
    return (scratch_root() / "no-drive" / "absent.cue").string();
}

no_drive::no_drive(char letter) : mapping_(letter, no_drive_source()) {}

test_disc::test_disc(char letter, const std::vector<disc_image_track>& tracks, int first_track)
    : letter_(letter),
      cue_(write_image(letter, tracks, first_track)),
      bin_(fs::path(cue_).replace_extension(".bin").string()),
      mapping_(letter, cue_)
{
}

test_disc::~test_disc()
{
    // The body runs before the members are destroyed, so the files go first and the letter's old
    // mapping returns after. The error code keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove(cue_, ec);
    fs::remove(bin_, ec);
}

std::string test_disc::track_path(int number) const
{
    char path[16];
    std::snprintf(path, sizeof path, "%c:\\Track%02d.cda", letter_, number);
    return path;
}

std::vector<uint8_t> test_disc::bin_sectors(uint32_t first, uint32_t count) const
{
    std::vector<uint8_t> out(size_t(count) * cd_sector_bytes);
    std::ifstream in(bin_, std::ios::binary);
    in.seekg(std::streamoff(first) * cd_sector_bytes);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    // A short read sets the stream's fail state and so fails the test; the bytes that were not
    // read stay zero.
    EXPECT_TRUE(in) << bin_ << " has no sectors " << first << " to " << first + count - 1;
    return out;
}
