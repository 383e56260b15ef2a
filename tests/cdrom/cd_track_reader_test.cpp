// The track reader's reads against a scripted drive: the end rule, moving the
// position, faults of the drive and the drive handle's lifetime.
#include "cdrom/cd_track_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scripted_drive.h"

namespace {

// Four sectors is the request size most tests use, so expected positions step 0, 4, 8. A track of
// 8 sectors therefore takes two full reads, and a third one to find its end.
constexpr uint32_t packet = 4 * cd_sector_bytes;  // 9408
// Buffers are filled with this value before a read, so a byte the reader did not write still holds
// it. The checks look only behind the delivered bytes, where sector data cannot be mistaken for
// it.
constexpr uint8_t guard = 0xC5;

// The bytes the drive holds for `count` sectors from `sector`.
std::vector<uint8_t> disc_bytes(const scripted_drive& disc, uint32_t sector, uint32_t count)
{
    // The count is widened before the multiplication, so the byte size is computed in size_t and
    // not in 32 bits.
    std::vector<uint8_t> bytes(size_t(count) * cd_sector_bytes);
    for (uint32_t i = 0; i < count; ++i)
        disc.sector_bytes(sector + i, bytes.data() + size_t(i) * cd_sector_bytes);
    return bytes;
}

// ---- Reading to the end of the track ------------------------------------------

class track_reader_end : public ::testing::TestWithParam<int32_t> {};

// Track 2 of a disc whose neighbours would show if a read strayed.
TEST_P(track_reader_end, delivers_every_sector_then_ends)
{
    // The parameter is the length of track 2 in sectors. Everything below is computed from it, so
    // a new length needs only a new value in the list.
    const int32_t length = GetParam();
    // The 100 sectors of track 1 put track 2 at sector 100, and another 50 follow it. Positions
    // are counted from the start of the disc, not of the track.
    scripted_drive disc({100, length, 50});
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track02.cda"), cd_toc_status::ok);
    ASSERT_EQ(reader.first_sector, 100);
    ASSERT_EQ(reader.last_sector, 100 + length - 1);

    // The 64 bytes beyond the requested size are there to show a write past the end of what was
    // asked.
    std::vector<uint8_t> buffer(packet + 64);
    uint32_t sector = 100;
    // The count must be signed, because the last step may take it below zero. With 5 sectors it
    // goes 5, 1, -3, which gives reads of 4 and 1 sectors.
    for (int32_t left = length; left > 0; left -= 4) {
        const uint32_t count = uint32_t(std::min(left, 4));
        SCOPED_TRACE("read at sector " + std::to_string(sector));
        // Refilled for each read. Otherwise the short last read would leave the previous packet's
        // bytes behind it and the guard check would fail.
        std::fill(buffer.begin(), buffer.end(), guard);
        ASSERT_EQ(reader.read_sectors(buffer.data(), packet), count * cd_sector_bytes);
        const std::vector<uint8_t> want = disc_bytes(disc, sector, count);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + want.size(), buffer.end(),
                                [](uint8_t b) { return b == guard; }));
        // The drive itself must be asked for the short count, not for four sectors cut down
        // afterwards. A length of 302 ends with the request (400, 2).
        EXPECT_EQ(disc.reads.back(), std::make_pair(sector, count));
        // Delivering the last sectors does not release the drive yet. That is left to the next
        // read, which finds nothing remaining.
        EXPECT_EQ(disc.releases, 0);
        sector += count;
    }
    EXPECT_EQ(reader.next_sector, uint32_t(100 + length));
    // Kept to show that the end is found from the position alone, with no further request to the
    // drive.
    const int requests = disc.read_requests;
    EXPECT_EQ(reader.read_sectors(buffer.data(), packet), 0u);
    EXPECT_EQ(disc.releases, 1);
    EXPECT_EQ(reader.drive_handle, nullptr);
    EXPECT_EQ(reader.read_sectors(buffer.data(), packet), 0u);  // and stays ended
    // The handle is already null by now, so a second read at the end must not release it again.
    EXPECT_EQ(disc.releases, 1);
    EXPECT_EQ(disc.read_requests, requests);
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // recorded misuses.
    EXPECT_EQ(disc.misuses, std::vector<std::string>{});
}

// The lengths cover a track shorter than one packet, one of exactly a packet, a remainder of one
// sector, an even 75 packets and a remainder of two.
INSTANTIATE_TEST_SUITE_P(lengths, track_reader_end, ::testing::Values(1, 4, 5, 300, 302));

// 10000 bytes hold four sectors of 2352 and 592 bytes more. The remainder must be neither
// requested nor written.
TEST(track_reader_read, size_not_a_multiple_of_the_sector_reads_whole_sectors_only)
{
    scripted_drive disc({300});
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    std::vector<uint8_t> buffer(10000 + 16, guard);
    ASSERT_EQ(reader.read_sectors(buffer.data(), 10000), packet);
    EXPECT_EQ(disc.reads.back(), std::make_pair(0u, 4u));
    const std::vector<uint8_t> want = disc_bytes(disc, 0, 4);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin()));
    // Covers both the 592 unused bytes of the requested size and the 16 bytes beyond it.
    EXPECT_TRUE(std::all_of(buffer.begin() + packet, buffer.end(), [](uint8_t b) { return b == guard; }));
    EXPECT_EQ(reader.next_sector, 4u);
}

TEST(track_reader_read, refused_read_is_asked_again_at_the_same_place)
{
    scripted_drive disc({300});
    // Sector 6 lies inside the second packet, sectors 4 to 7, so the first read succeeds and the
    // second request is refused as a whole.
    disc.refused_sectors = {6};
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    std::vector<uint8_t> buffer(packet);
    ASSERT_EQ(reader.read_sectors(buffer.data(), packet), packet);
    // A refusal has its own result, distinct from the 0 that means the end, so a caller can tell a
    // bad read from a finished track.
    EXPECT_EQ(reader.read_sectors(buffer.data(), packet), cd_track_reader::read_failed);
    // The position must not move on a refusal. If it did, the retry would silently skip four
    // sectors.
    EXPECT_EQ(reader.next_sector, 4u);
    EXPECT_EQ(reader.read_sectors(buffer.data(), packet), cd_track_reader::read_failed);
    disc.refused_sectors.clear();
    ASSERT_EQ(reader.read_sectors(buffer.data(), packet), packet);
    // The first read and then the same request three times: refused, refused again, and granted
    // once the fault is cleared.
    const std::vector<std::pair<uint32_t, uint32_t>> asked = {{0, 4}, {4, 4}, {4, 4}, {4, 4}};
    EXPECT_EQ(disc.reads, asked);
    EXPECT_EQ(buffer, disc_bytes(disc, 4, 4));
    // Only the end of the track gives up the drive during reading. Releasing it on a fault would
    // make the retry above impossible.
    EXPECT_EQ(disc.releases, 0);
}

TEST(track_reader_read, reports_what_the_drive_delivered_but_never_more_than_asked)
{
    struct report_case {
        // How far the drive's reported byte count departs from the requested one, below or above.
        // The two are combined into a single signed delta.
        int64_t short_by, extra;
        uint32_t size;
        uint32_t result;
    };
    // A shortfall is passed on, so 100 missing bytes give 9308, and a report of nothing gives 0
    // although the track has not ended. An excess is cut to the bytes requested. In the last row a
    // report of 9409 would fit the 10000-byte buffer, which shows that the cap is the request and
    // not the buffer.
    const report_case cases[] = {
        {100, 0, packet, packet - 100},
        {int64_t(packet), 0, packet, 0},
        {0, 5000, packet, packet},
        {0, 1, 10000, packet},  // asked 4 sectors of a 10000-byte buffer
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.short_by) + " short, " + std::to_string(c.extra) + " extra");
        scripted_drive disc({300});
        disc.reported_delta = c.extra - c.short_by;
        cd_track_reader reader(disc.drive());
        ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
        std::vector<uint8_t> buffer(c.size);
        EXPECT_EQ(reader.read_sectors(buffer.data(), c.size), c.result);
        EXPECT_EQ(reader.next_sector, 4u);  // the whole count, whatever was reported
    }
    // The short last read of a track is capped at its own count too.
    scripted_drive disc({1});
    // One sector is asked and four are reported, exactly the buffer's 9408 bytes. A cap at the
    // buffer size would let that through, so only the request's own 2352 gives the right answer.
    disc.reported_delta = 3 * cd_sector_bytes;
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    std::vector<uint8_t> buffer(packet);
    EXPECT_EQ(reader.read_sectors(buffer.data(), packet), cd_sector_bytes);
}

// ---- Moving the position --------------------------------------------------------

TEST(track_reader_position, moved_back_after_the_end_fails_without_asking_the_drive)
{
    scripted_drive disc({8});
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    std::vector<uint8_t> buffer(packet);
    ASSERT_EQ(reader.read_sectors(buffer.data(), packet), packet);
    ASSERT_EQ(reader.read_sectors(buffer.data(), packet), packet);
    // This third read meets the end and releases the drive, which sets up the state the rest of
    // the test is about.
    ASSERT_EQ(reader.read_sectors(buffer.data(), packet), 0u);
    reader.next_sector = 0;
    // The position is inside the track again but no drive is held. The answer is a failure, not 0,
    // since the track is not at its end there.
    EXPECT_EQ(reader.read_sectors(buffer.data(), packet), cd_track_reader::read_failed);
    EXPECT_EQ(reader.next_sector, 0u);
    EXPECT_EQ(disc.read_requests, 2);
    EXPECT_EQ(disc.releases, 1);
}

// The drive released at the end is opened again on request: one open and one
// table-of-contents request, and the track reads as before.
TEST(track_reader_position, reopen_after_the_end_reads_again)
{
    // Track 2 is exactly two packets long and starts at sector 300, so every pass over it is two
    // full reads and an ending one.
    scripted_drive disc({300, 8});
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track02.cda"), cd_toc_status::ok);
    std::vector<uint8_t> first(2 * packet), again(2 * packet);
    ASSERT_EQ(reader.read_sectors(first.data(), packet), packet);
    ASSERT_EQ(reader.read_sectors(first.data() + packet, packet), packet);
    EXPECT_TRUE(reader.reopen_drive());  // still holds the drive: nothing asked
    EXPECT_EQ(disc.opens, 1);
    // No bytes are expected here, so the buffer of the second pass can be lent to this read.
    ASSERT_EQ(reader.read_sectors(again.data(), packet), 0u);
    EXPECT_EQ(disc.releases, 1);

    ASSERT_TRUE(reader.reopen_drive());
    // Both counters include the first opening, so 2 means one more of each.
    EXPECT_EQ(disc.opens, 2);
    EXPECT_EQ(disc.toc_requests, 2);
    // The test places the position itself after reopening, as a caller seeking back would.
    reader.next_sector = 300;
    ASSERT_EQ(reader.read_sectors(again.data(), packet), packet);
    ASSERT_EQ(reader.read_sectors(again.data() + packet, packet), packet);
    EXPECT_EQ(again, first);
    // Ties the data to the disc's own mark for sector 300. Equality of the two passes alone would
    // also hold if both were wrong in the same way.
    EXPECT_EQ(first[0], uint8_t(sector_mark(300)));
    EXPECT_EQ(reader.read_sectors(again.data(), packet), 0u);
    EXPECT_EQ(disc.releases, 2);

    // A drive that does not open now: the track stays ended, and every later
    // reopen asks the drive again until it is back.
    disc.fail_open = true;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(reader.reopen_drive());
        // The position is put back inside the track so that the 0 below comes from the failed
        // reopening. A drive that was merely released would give read_failed here.
        reader.next_sector = 300;
        EXPECT_EQ(reader.read_sectors(again.data(), packet), 0u);
    }
    // Two reads from each complete pass. The reads after the failed attempts added none.
    EXPECT_EQ(disc.read_requests, 4);
    EXPECT_EQ(disc.open_handles(), 0);
    disc.fail_open = false;
    ASSERT_TRUE(reader.reopen_drive());
    // Sector 304 starts the second half of the track, so a full packet remains and the mark
    // differs from that of the first.
    reader.next_sector = 304;
    ASSERT_EQ(reader.read_sectors(again.data(), packet), packet);
    EXPECT_EQ(again[0], uint8_t(sector_mark(304)));
    EXPECT_EQ(disc.open_handles(), 1);
}

TEST(track_reader_position, moved_past_the_last_sector_ends_the_track)
{
    scripted_drive disc({300, 300});
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    std::vector<uint8_t> buffer(packet);
    // One past the last sector, 299, and also the first sector of track 2. The drive could deliver
    // it, so it is the track's own limit that must stop the read.
    reader.next_sector = 300;
    EXPECT_EQ(reader.read_sectors(buffer.data(), packet), 0u);
    EXPECT_EQ(disc.read_requests, 0);
    EXPECT_EQ(disc.releases, 1);
}

TEST(track_reader_position, moved_near_the_end_reads_only_what_is_left)
{
    scripted_drive disc({300, 300});
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    std::vector<uint8_t> buffer(packet, guard);
    // Sectors 298 and 299 are left. Reading all four would run into track 2.
    reader.next_sector = 298;
    ASSERT_EQ(reader.read_sectors(buffer.data(), packet), 2 * cd_sector_bytes);
    EXPECT_EQ(disc.reads.back(), std::make_pair(298u, 2u));
    EXPECT_TRUE(std::all_of(buffer.begin() + 2 * cd_sector_bytes, buffer.end(),
                            [](uint8_t b) { return b == guard; }));
}

// A seek to 150 sectors before the track: on a track at the disc's start the
// position wraps to the top of the unsigned range and the track ends; later
// on the disc it reads the sectors before the track. Neither writes past the
// buffer's whole sectors.
TEST(track_reader_position, position_before_the_track)
{
    {
        scripted_drive disc({300});
        cd_track_reader reader(disc.drive());
        ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
        reader.next_sector = uint32_t(reader.first_sector) - 150u;
        EXPECT_EQ(reader.next_sector, 0xFFFFFF6Au);
        std::vector<uint8_t> buffer(10000, guard);
        // As an unsigned number the wrapped position is far above the last sector, 299, so it
        // meets the same end rule as a position past the track.
        EXPECT_EQ(reader.read_sectors(buffer.data(), 10000), 0u);
        EXPECT_EQ(disc.read_requests, 0);
        EXPECT_EQ(disc.releases, 1);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == guard; }));
    }
    {
        scripted_drive disc({18000, 300});
        cd_track_reader reader(disc.drive());
        ASSERT_EQ(reader.open_track("D:\\Track02.cda"), cd_toc_status::ok);
        ASSERT_EQ(reader.first_sector, 18000);
        reader.next_sector = uint32_t(reader.first_sector) - 150u;
        std::vector<uint8_t> buffer(10000, guard);
        ASSERT_EQ(reader.read_sectors(buffer.data(), 10000), packet);
        // 18000 - 150 is 17850, which belongs to track 1. The position is not held to the track's
        // first sector, and the read is still a full packet because the end is far off.
        EXPECT_EQ(disc.reads.back(), std::make_pair(17850u, 4u));
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + packet),
                  disc_bytes(disc, 17850, 4));
        EXPECT_TRUE(std::all_of(buffer.begin() + packet, buffer.end(),
                                [](uint8_t b) { return b == guard; }));
    }
}

// ---- The drive handle's lifetime ------------------------------------------------

TEST(track_reader_handle, released_exactly_once_on_every_path)
{
    struct life {
        const char* name;
        // Null leaves the disc as built. A plain function pointer accepts only lambdas that
        // capture nothing, so each one works on the disc passed to it.
        void (*setup)(scripted_drive&);
        const char* path;
        int reads_before_destruction;
        // Running totals, not increments: the last includes any release made before the
        // destruction.
        int opens, releases_before_destruction, releases_after;
    };
    // A disc that opened but gave no usable track keeps its handle until a read reports the end;
    // without a read, the destructor releases it. Where nothing was opened there is nothing to
    // release. The track has 8 sectors, so three reads reach the end and destruction must add
    // nothing.
    const life cases[] = {
        {"destroyed before the end", nullptr, "D:\\Track01.cda", 1, 1, 0, 1},
        {"destroyed unread", nullptr, "D:\\Track01.cda", 0, 1, 0, 1},
        {"destroyed after the end", nullptr, "D:\\Track01.cda", 3, 1, 1, 1},
        {"drive never opened", [](scripted_drive& d) { d.fail_open = true; }, "D:\\Track01.cda", 1, 0, 0, 0},
        {"other drive letter", nullptr, "E:\\Track01.cda", 1, 0, 0, 0},
        {"no table of contents", [](scripted_drive& d) { d.fail_toc = true; }, "D:\\Track01.cda", 1, 1, 1, 1},
        {"no track number", nullptr, "D:\\Track.cda", 1, 1, 1, 1},
        {"track not on the disc", nullptr, "D:\\Track09.cda", 1, 1, 1, 1},
        {"failed status, destroyed unread", nullptr, "D:\\Track09.cda", 0, 1, 0, 1},
    };
    for (const life& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_drive disc({8});
        if (c.setup)
            c.setup(disc);
        // Held by pointer so that the reader can be destroyed while the disc is still there to be
        // counted.
        auto reader = std::make_unique<cd_track_reader>(disc.drive());
        // The status is not checked, because several rows are meant to fail here.
        reader->open_track(c.path);
        std::vector<uint8_t> buffer(packet);
        for (int i = 0; i < c.reads_before_destruction; ++i)
            reader->read_sectors(buffer.data(), packet);
        EXPECT_EQ(disc.opens, c.opens);
        EXPECT_EQ(disc.releases, c.releases_before_destruction);
        reader.reset();
        EXPECT_EQ(disc.releases, c.releases_after);
        EXPECT_EQ(disc.misuses, std::vector<std::string>{});
    }
}

TEST(track_reader_handle, failed_open_states_deliver_no_sectors)
{
    struct failed {
        void (*setup)(scripted_drive&);
        const char* path;
        cd_toc_status status;
    };
    // One row for each way of failing: no drive, no table, a path without a full stop, a track
    // number above the disc's two, and a first entry flagged as data.
    const failed cases[] = {
        {[](scripted_drive& d) { d.fail_open = true; }, "D:\\Track01.cda", cd_toc_status::no_drive},
        {[](scripted_drive& d) { d.fail_toc = true; }, "D:\\Track01.cda", cd_toc_status::unreadable_toc},
        {nullptr, "D:\\Track01", cd_toc_status::no_track},
        {nullptr, "D:\\Track03.cda", cd_toc_status::not_on_disc},
        {[](scripted_drive& d) { d.toc.entries[0].control_adr |= 0x04; }, "D:\\Track01.cda",
         cd_toc_status::data_track},
    };
    for (const failed& c : cases) {
        SCOPED_TRACE(cd_toc_status_text(c.status));
        scripted_drive disc({400, 400});
        if (c.setup)
            c.setup(disc);
        cd_track_reader reader(disc.drive());
        EXPECT_EQ(reader.open_track(c.path), c.status);
        EXPECT_EQ(reader.status(), c.status);
        EXPECT_EQ(reader.duration_seconds(), 0);
        std::vector<uint8_t> buffer(packet, guard);
        // These are the starts of the two tracks, where a properly opened reader would find
        // sectors. A failed one must end at both, even when its position is moved onto real data.
        for (uint32_t position : {0u, 400u}) {
            reader.next_sector = position;
            EXPECT_EQ(reader.read_sectors(buffer.data(), packet), 0u);
        }
        EXPECT_EQ(disc.read_requests, 0);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == guard; }));
    }
}

TEST(track_reader_handle, unopened_reader_touches_nothing)
{
    scripted_drive disc({8});
    {
        cd_track_reader reader(disc.drive());
        EXPECT_EQ(reader.status(), cd_toc_status::not_opened);
        std::vector<uint8_t> buffer(packet);
        EXPECT_EQ(reader.read_sectors(buffer.data(), packet), 0u);
    }
    // None of the counters can be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(disc.opens + disc.releases + disc.toc_requests + disc.read_requests, 0);
}

TEST(track_reader_handle, opening_again_gives_up_the_first_handle)
{
    scripted_drive disc({400, 400});
    {
        cd_track_reader reader(disc.drive());
        ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
        ASSERT_EQ(reader.open_track("D:\\Track02.cda"), cd_toc_status::ok);
        EXPECT_EQ(disc.opens, 2);
        // The first handle is released by the second opening itself, not kept until the
        // destructor, which accounts for the other release below.
        EXPECT_EQ(disc.releases, 1);
        // The position moves to the start of the new track and does not stay at the old track's 0.
        EXPECT_EQ(reader.next_sector, 400u);
    }
    EXPECT_EQ(disc.releases, 2);
    EXPECT_EQ(disc.misuses, std::vector<std::string>{});
}

TEST(track_reader_handle, each_reader_holds_its_own_handle)
{
    scripted_drive disc({400, 400});
    cd_track_reader scan(disc.drive());
    cd_track_reader stream(disc.drive());
    ASSERT_EQ(scan.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    ASSERT_EQ(stream.open_track("D:\\Track02.cda"), cd_toc_status::ok);
    EXPECT_NE(scan.drive_handle, stream.drive_handle);
    std::vector<uint8_t> buffer(2 * packet);
    // Twice the usual size gives one request of 8 sectors: the count follows the size asked for.
    EXPECT_EQ(scan.read_sectors(buffer.data(), 2 * packet), 2 * packet);
    EXPECT_EQ(stream.read_sectors(buffer.data(), packet), packet);
    // Each reader goes on from its own position, so reading one does not disturb the other on the
    // same disc.
    EXPECT_EQ(disc.reads, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 8}, {400, 4}}));
}

}  // namespace
