// cdaconv's own reading of a run of frames, read ahead on a thread: the
// frames come in disc order with the bytes the drive holds, in requests of
// read_request_sectors each read once; a refused sector is retried as by a
// read of its own, also while the blocks before it still wait in the ring;
// a sector lost for good ends the run after the blocks before it; and a
// caller that stops leaves the reader stopped within the ring.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cdaconv/reading/reading.h"
#include "tests/support/scripted_drive.h"

namespace {

constexpr int64_t frames_per_sector = 588;
// Track 2 holds disc sectors 300 to 899, the disc's last.
const std::vector<int32_t> lengths = {300, 600};
constexpr int64_t track_first = 300, track_sectors = 600;

// The scripted drive behind a watch that tells another thread of each
// request the drive answered.
class watched_drive {
public:
    explicit watched_drive(scripted_drive& inner) : inner_(inner) {}
    cd_drive drive() { return {&ops, this}; }

    // Waits until the drive has answered `requests` requests, of which
    // `refusals` refused; false if that does not come (a guard against a
    // reader that never reads ahead, far beyond any machine's delay).
    bool wait_for(int requests, int refusals)
    {
        std::unique_lock lock(mutex_);
        return seen_.wait_for(lock, std::chrono::seconds(60),
                              [&] { return requests_ >= requests && refusals_ >= refusals; });
    }

private:
    static cd_drive_handle op_open(void* env, const char* path, std::string* error)
    {
        const cd_drive d = static_cast<watched_drive*>(env)->inner_.drive();
        return d.ops->open(d.env, path, error);
    }
    static bool op_read_toc(void* env, cd_drive_handle h, cd_toc* toc)
    {
        const cd_drive d = static_cast<watched_drive*>(env)->inner_.drive();
        return d.ops->read_toc(d.env, h, toc);
    }
    static bool op_read_raw(void* env, cd_drive_handle h, uint32_t sector, uint32_t count, void* buffer,
                            uint32_t* delivered)
    {
        auto* self = static_cast<watched_drive*>(env);
        const cd_drive d = self->inner_.drive();
        const bool read = d.ops->read_raw(d.env, h, sector, count, buffer, delivered);
        {
            std::lock_guard lock(self->mutex_);
            ++self->requests_;
            self->refusals_ += read ? 0 : 1;
        }
        self->seen_.notify_all();
        return read;
    }
    static void op_release(void* env, cd_drive_handle h)
    {
        const cd_drive d = static_cast<watched_drive*>(env)->inner_.drive();
        d.ops->release(d.env, h);
    }
    static constexpr cd_drive_ops ops = {op_open, op_read_toc, op_read_raw, op_release, nullptr,
                                         nullptr, nullptr,     nullptr,     nullptr,    nullptr, nullptr};

    scripted_drive& inner_;
    std::mutex mutex_;
    std::condition_variable seen_;
    int requests_ = 0, refusals_ = 0;
};

// Disc frames [first, first + count) as the disc holds them: the sectors'
// marks, zeros outside the disc.
std::vector<uint8_t> disc_frames(int64_t first, int64_t count)
{
    const int64_t end = (track_first + track_sectors) * frames_per_sector;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4, 0);
    for (int64_t f = first; f < first + count; ++f)
        if (f >= 0 && f < end) {
            const uint32_t mark = sector_mark(static_cast<uint32_t>(f / frames_per_sector));
            std::memcpy(&bytes[static_cast<size_t>(f - first) * 4], &mark, 4);
        }
    return bytes;
}

struct stream_case {
    const char* name;
    int64_t first;  // disc frame
    int64_t count;
    int64_t zeros;  // of them outside the disc
};

void PrintTo(const stream_case& c, std::ostream* out)
{
    *out << c.name;
}

class frame_stream : public testing::TestWithParam<stream_case> {};

TEST_P(frame_stream, gives_the_frames_in_large_requests_each_sector_once)
{
    const stream_case c = GetParam();
    scripted_drive disc(lengths);
    drive_sectors drive(disc.drive(), track_path_on('D', 2), disc_layout_from_toc('D', disc.toc), 10);
    std::vector<uint8_t> got;
    std::string error;
    ASSERT_TRUE(drive.stream_frames(
        c.first, c.count,
        [&](const uint8_t* data, size_t size) {
            got.insert(got.end(), data, data + size);
            return true;
        },
        error))
        << error;
    EXPECT_TRUE(got == disc_frames(c.first, c.count));
    EXPECT_EQ(drive.zero_frames(), c.zeros);
    // One request after the other from the first sector asked for, each of
    // read_request_sectors but the last.
    ASSERT_FALSE(disc.reads.empty());
    uint32_t next = static_cast<uint32_t>(std::max<int64_t>(0, c.first) / frames_per_sector);
    for (size_t i = 0; i < disc.reads.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        EXPECT_EQ(disc.reads[i].first, next);
        if (i + 1 < disc.reads.size()) {
            EXPECT_EQ(disc.reads[i].second, uint32_t(read_request_sectors));
        }
        next += disc.reads[i].second;
    }
    EXPECT_EQ(int64_t(next) * frames_per_sector, std::min((track_first + track_sectors) * frames_per_sector,
                                                          (c.first + c.count + frames_per_sector - 1) /
                                                              frames_per_sector * frames_per_sector));
    EXPECT_TRUE(drive.suspicious().empty());
    EXPECT_EQ(disc.opens, 1);
}

INSTANTIATE_TEST_SUITE_P(
    runs, frame_stream,
    testing::Values(stream_case{"whole_track", track_first * frames_per_sector, track_sectors * frames_per_sector, 0},
                    // A read offset: the track's frames 300 later, the last
                    // 300 past the disc's end.
                    stream_case{"moved_past_the_disc_end", track_first * frames_per_sector + 300,
                                track_sectors * frames_per_sector, 300},
                    stream_case{"from_before_the_disc", -1000, 40 * frames_per_sector, 1000},
                    stream_case{"within_one_request", 310 * frames_per_sector + 7, 2000, 0}),
    [](const testing::TestParamInfo<stream_case>& p) { return std::string(p.param.name); });

// A sector of the fourth block refused three times, read while the first
// three blocks still wait in the ring: the retries are those of a read of
// its own, and every frame comes as the disc holds it.
TEST(frame_stream_faults, a_sector_refused_inside_the_ring_is_read_again)
{
    scripted_drive disc(lengths);
    const uint32_t bad = uint32_t(track_first) + 3 * read_request_sectors + 5;
    disc.refusals[bad] = 3;
    watched_drive watch(disc);
    drive_sectors drive(watch.drive(), track_path_on('D', 2), disc_layout_from_toc('D', disc.toc), 10);
    std::vector<uint8_t> got;
    std::string error;
    bool waited = false;
    ASSERT_TRUE(drive.stream_frames(
        track_first * frames_per_sector, track_sectors * frames_per_sector,
        [&](const uint8_t* data, size_t size) {
            // The first block is held until the reader has had all three
            // refusals and read the sector.
            if (!waited) {
                EXPECT_TRUE(watch.wait_for(0, 3)) << "the reader did not read ahead to the refused sector";
            }
            waited = true;
            got.insert(got.end(), data, data + size);
            return true;
        },
        error))
        << error;
    EXPECT_TRUE(got == disc_frames(track_first * frames_per_sector, track_sectors * frames_per_sector));
    EXPECT_EQ(drive.suspicious(), std::vector<int32_t>{int32_t(bad)});
    EXPECT_EQ(drive.retries_made(), 3);
    EXPECT_EQ(drive.failed_sector(), -1);
}

// A sector refused every time: the run fails with its position after the
// blocks before it were taken, and none after it.
TEST(frame_stream_faults, a_sector_lost_for_good_ends_the_run_after_the_blocks_before_it)
{
    scripted_drive disc(lengths);
    const int32_t bad = int32_t(track_first) + 6 * read_request_sectors + 20;
    disc.refused_sectors = {uint32_t(bad)};
    drive_sectors drive(disc.drive(), track_path_on('D', 2), disc_layout_from_toc('D', disc.toc), 4);
    std::vector<uint8_t> got;
    std::string error;
    EXPECT_FALSE(drive.stream_frames(
        track_first * frames_per_sector, track_sectors * frames_per_sector,
        [&](const uint8_t* data, size_t size) {
            got.insert(got.end(), data, data + size);
            return true;
        },
        error));
    EXPECT_EQ(error, "sector " + std::to_string(bad) + ", unreadable after 4 retries");
    EXPECT_EQ(drive.failed_sector(), bad);
    EXPECT_EQ(drive.suspicious(), std::vector<int32_t>{bad});
    EXPECT_TRUE(got == disc_frames(track_first * frames_per_sector, 6 * read_request_sectors * frames_per_sector));
}

// The caller stops at the third block (an interrupt): the run ends with no
// error, the reader having read no further than the ring holds, and the
// same reading serves a run after it through the same open.
TEST(frame_stream_faults, a_caller_that_stops_leaves_the_reader_within_the_ring)
{
    scripted_drive disc(lengths);
    drive_sectors drive(disc.drive(), track_path_on('D', 2), disc_layout_from_toc('D', disc.toc), 10);
    int blocks = 0;
    std::string error;
    EXPECT_FALSE(drive.stream_frames(
        track_first * frames_per_sector, track_sectors * frames_per_sector,
        [&](const uint8_t*, size_t) { return ++blocks < 3; }, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(blocks, 3);
    EXPECT_LE(disc.read_requests, 2 + read_ahead_blocks);
    std::vector<uint8_t> edge(100 * 4);
    ASSERT_TRUE(drive.read_frames(track_first * frames_per_sector - 100, 100, edge.data(), error)) << error;
    EXPECT_TRUE(edge == disc_frames(track_first * frames_per_sector - 100, 100));
    EXPECT_EQ(disc.opens, 1);
    EXPECT_EQ(disc.open_handles(), 1);
}

// The next request is made while the caller still has the block before.
TEST(frame_stream_faults, the_next_request_is_made_while_a_block_is_taken)
{
    scripted_drive disc(lengths);
    watched_drive watch(disc);
    drive_sectors drive(watch.drive(), track_path_on('D', 2), disc_layout_from_toc('D', disc.toc), 10);
    bool first = true;
    std::string error;
    ASSERT_TRUE(drive.stream_frames(
        track_first * frames_per_sector, track_sectors * frames_per_sector,
        [&](const uint8_t*, size_t) {
            if (first) {
                EXPECT_TRUE(watch.wait_for(2, 0)) << "no request while the first block was taken";
            }
            first = false;
            return true;
        },
        error))
        << error;
}

}  // namespace
