// The track reader's path rules and table-of-contents arithmetic, against a
// scripted drive.
#include "cdrom/cd_track_reader.h"
#include "platform/cd_track_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/param_name.h"
#include "tests/support/scripted_drive.h"

namespace {

constexpr uint32_t packet = 4 * cd_sector_bytes;  // 9408
constexpr uint8_t guard = 0xC5;

// The index counts entries from 0 and is not the track number; the entry after the last track is
// the lead-out. Byte 0 of the address is left as it was. A second has 75 frames and 0:02:00 is
// sector 0, so m:s:f stands for sector (60m + s) * 75 + f - 150.
void set_msf(cd_toc& toc, int index, uint8_t m, uint8_t s, uint8_t f)
{
    toc.entries[index].address[1] = m;
    toc.entries[index].address[2] = s;
    toc.entries[index].address[3] = f;
}

// ---- Path rules -------------------------------------------------------------

struct path_case {
    const char* path;
    const char* device;
    // 0 stands for a path that gives no track number.
    int32_t track;
};

// The path as a C literal would give it, its control characters escaped.
std::string path_text(const char* path)
{
    std::string text;
    // Only the tab is escaped, the one control character among the paths below. Everything else is
    // copied as it is.
    for (const char* p = path; *p != '\0'; ++p)
        text += *p == '\t' ? std::string("\\t") : std::string(1, *p);
    return text;
}

// The test framework finds this by argument-dependent lookup, so it must stay in the same
// namespace as the struct.
void PrintTo(const path_case& c, std::ostream* os)
{
    *os << '"' << path_text(c.path) << "\" -> " << c.device << ", track " << c.track;
}

class track_path_rules : public ::testing::TestWithParam<path_case> {};

TEST_P(track_path_rules, give_device_path_and_track_number)
{
    const path_case& c = GetParam();
    // Room for the longest result, the six characters of \\.\D: and the terminator.
    char device[7];
    // The fill makes a missing terminator visible. In a zeroed array the text would seem to end
    // correctly even if none had been written.
    std::memset(device, 'x', sizeof device);
    cd_device_path(c.path, device);
    EXPECT_STREQ(device, c.device);
    EXPECT_EQ(cd_track_number(c.path), c.track);
}

// The device is built from the path's first two characters, whatever they are. The number agrees
// with the two characters before the last full stop: Track101 gives 01, so 1, and a blank, tab or
// plus sign before a single digit is accepted. Letters, a minus sign, 00, or fewer than two
// characters before the stop give 0.
INSTANTIATE_TEST_SUITE_P(
    paths, track_path_rules,
    ::testing::Values(path_case{"D:\\Track01.cda", "\\\\.\\D:", 1},
                      path_case{"D:\\Track12.cda", "\\\\.\\D:", 12},
                      path_case{"D:\\Track101.cda", "\\\\.\\D:", 1},
                      path_case{"D:\\Track 7.cda", "\\\\.\\D:", 7},
                      path_case{"D:\\Track\t8.cda", "\\\\.\\D:", 8},
                      path_case{"D:\\Track+9.cda", "\\\\.\\D:", 9},
                      path_case{"D:\\TrackAB.cda", "\\\\.\\D:", 0},
                      path_case{"D:\\Track-3.cda", "\\\\.\\D:", 0},
                      path_case{"D:\\Track00.cda", "\\\\.\\D:", 0},
                      path_case{"D:\\Track01", "\\\\.\\D:", 0},               // no full stop
                      path_case{".cda", "\\\\.\\.c", 0},                      // full stop first
                      path_case{"7.cda", "\\\\.\\7.", 0},                     // full stop second
                      path_case{"07.cda", "\\\\.\\07", 7},                    // full stop third
                      path_case{"E:\\Disc.2\\Track05.cda", "\\\\.\\E:", 5},   // dotted folder
                      path_case{"E:\\Music.d\\Track05", "\\\\.\\E:", 0},      // only the folder's stop
                      path_case{"E:\\Music.10\\Track05", "\\\\.\\E:", 0},
                      path_case{"D", "\\\\.\\D", 0},
                      path_case{"", "\\\\.\\", 0}),
    [](const auto& param_info) {
        // A test name may not be empty, so the empty path needs a name of its own.
        return *param_info.param.path == '\0' ? std::string("empty") : param_name(param_info.param.path);
    });

// ---- Table of contents --------------------------------------------------------

TEST(track_reader_toc, four_minute_track_from_the_toc_addresses)
{
    // Entries written as minutes, seconds, frames: 0:02:00 then 4:02:00.
    scripted_drive disc;
    // The table is filled in by hand here, so the expected sectors do not depend on the scripted
    // drive's own conversion from lengths to addresses.
    disc.toc.first_track = 1;
    disc.toc.last_track = 1;
    set_msf(disc.toc, 0, 0, 2, 0);
    // With a single track, entry 1 is the lead-out and marks where the track ends.
    set_msf(disc.toc, 1, 4, 2, 0);
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track01.cda"), cd_toc_status::ok);
    EXPECT_EQ(reader.status(), cd_toc_status::ok);
    EXPECT_EQ(reader.track_number, 1);
    EXPECT_EQ(reader.first_sector, 0);
    // 4:02:00 is 242 * 75 = 18150 frames, less 150 is sector 18000. That is the first sector after
    // the track, so the last one is 17999.
    EXPECT_EQ(reader.last_sector, 17999);
    EXPECT_EQ(reader.next_sector, 0u);
    // 18000 sectors at 75 a second.
    EXPECT_EQ(reader.duration_seconds(), 240);
}

struct toc_case {
    const char* name;
    std::vector<int32_t> tracks;  // lengths in sectors
    // The number of the disc's first track. A track's entry is found relative to it, so on a disc
    // starting at 3, track 4 is entry 1.
    int first_track;
    // The sector at which the first track begins, for discs whose audio does not start at sector
    // 0.
    int32_t disc_start;
    const char* path;
    cd_toc_status status;
    // All three are 0 when the track cannot be located. Sector 0 is also a valid start, so only
    // the status tells the two apart.
    int32_t first_sector, last_sector, seconds;
};

// Prints just the name in failure messages, which would otherwise show the struct as raw bytes.
void PrintTo(const toc_case& c, std::ostream* os)
{
    *os << c.name;
}

class track_reader_toc_cases : public ::testing::TestWithParam<toc_case> {};

TEST_P(track_reader_toc_cases, locate_the_track)
{
    const toc_case& c = GetParam();
    scripted_drive disc(c.tracks, c.first_track, c.disc_start);
    cd_track_reader reader(disc.drive());
    EXPECT_EQ(reader.open_track(c.path), c.status);
    EXPECT_EQ(reader.first_sector, c.first_sector);
    EXPECT_EQ(reader.last_sector, c.last_sector);
    // Opening leaves the position at the track's first sector, or at 0 after a failure.
    EXPECT_EQ(reader.next_sector, uint32_t(c.first_sector));
    EXPECT_EQ(reader.duration_seconds(), c.seconds);
}

// Thirteen tracks of 1000 * n sectors: track n starts at 500 * n * (n - 1).
const std::vector<int32_t> thirteen = {1000, 2000, 3000, 4000, 5000, 6000, 7000,
                                       8000, 9000, 10000, 11000, 12000, 13000};

// Track 12 starts at 500 * 12 * 11 = 66000 and ends at 77999, and its 12000 sectors last 160 s.
// Track 13 has no following track, so the lead-out at 91000 ends it; its 13000 sectors are 173.3 s
// and truncate to 173. On the disc that starts at 3, tracks 2 and 6 lie just outside on either
// side. The last row shows a start of 33 carried through to both ends.
INSTANTIATE_TEST_SUITE_P(
    discs, track_reader_toc_cases,
    ::testing::Values(
        toc_case{"first", thirteen, 1, 0, "D:\\Track01.cda", cd_toc_status::ok, 0, 999, 13},
        toc_case{"twelfth", thirteen, 1, 0, "D:\\Track12.cda", cd_toc_status::ok, 66000,
                 77999, 160},
        toc_case{"last_ends_at_lead_out", thirteen, 1, 0, "D:\\Track13.cda",
                 cd_toc_status::ok, 78000, 90999, 173},
        toc_case{"beyond_last", thirteen, 1, 0, "D:\\Track14.cda", cd_toc_status::not_on_disc,
                 0, 0, 0},
        toc_case{"disc_from_track_3", {300, 22574, 75}, 3, 0, "D:\\Track04.cda",
                 cd_toc_status::ok, 300, 22873, 300},  // 22574 sectors truncate to 300 s
        toc_case{"disc_from_track_3_first", {300, 22574, 75}, 3, 0, "D:\\Track03.cda",
                 cd_toc_status::ok, 0, 299, 4},
        toc_case{"disc_from_track_3_last", {300, 22574, 75}, 3, 0, "D:\\Track05.cda",
                 cd_toc_status::ok, 22874, 22948, 1},
        toc_case{"below_first_track", {300, 22574, 75}, 3, 0, "D:\\Track02.cda",
                 cd_toc_status::not_on_disc, 0, 0, 0},
        toc_case{"above_last_track", {300, 22574, 75}, 3, 0, "D:\\Track06.cda",
                 cd_toc_status::not_on_disc, 0, 0, 0},
        toc_case{"no_track_number", {300}, 1, 0, "D:\\TrackAB.cda", cd_toc_status::no_track,
                 0, 0, 0},
        toc_case{"program_area_offset", {1000}, 1, 33, "D:\\Track01.cda", cd_toc_status::ok,
                 33, 1032, 13}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(track_reader_toc, refuses_unusable_tables)
{
    struct bad {
        const char* name;
        // Changes a good table of two 500-sector tracks: entry 0 at sector 0, entry 1 at 500 and
        // the lead-out at 1000.
        void (*spoil)(scripted_drive&);
        cd_toc_status status;
    };
    // Each row breaks one relation between those entries. Moving track 1 to 600 puts it after its
    // end at 500, and a lead-out at 400 comes before that end. The address 0:01:74 is frame 149,
    // one short of the program area, and would give sector -1. The last row sets the end to sector
    // 0, where the track starts, so it counts as empty.
    const bad cases[] = {
        {"request refused", [](scripted_drive& d) { d.fail_toc = true; }, cd_toc_status::unreadable_toc},
        {"no tracks", [](scripted_drive& d) { d.toc.first_track = d.toc.last_track = 0; }, cd_toc_status::no_tracks},
        {"first after last", [](scripted_drive& d) { d.toc.first_track = 3; }, cd_toc_status::no_tracks},
        {"last above 99", [](scripted_drive& d) { d.toc.last_track = 100; }, cd_toc_status::no_tracks},
        {"track ends before it starts", [](scripted_drive& d) { scripted_set_entry(d.toc, 0, 1, 600); },
         cd_toc_status::no_sectors},
        {"track ends where it starts", [](scripted_drive& d) { scripted_set_entry(d.toc, 1, 2, 0); },
         cd_toc_status::no_sectors},
        // Entries out of order: the lead-out before the end of track 1.
        {"track ends past the lead-out", [](scripted_drive& d) { scripted_set_entry(d.toc, 2, 0xAA, 400); },
         cd_toc_status::past_lead_out},
        // Tracks before the program area, which starts at 0:02:00.
        {"track starts at 0:01:74", [](scripted_drive& d) { set_msf(d.toc, 0, 0, 1, 74); },
         cd_toc_status::before_program_area},
        {"track starts at 0:00:00", [](scripted_drive& d) { set_msf(d.toc, 0, 0, 0, 0); },
         cd_toc_status::before_program_area},
        {"track ends at 0:02:00", [](scripted_drive& d) { set_msf(d.toc, 1, 0, 2, 0); }, cd_toc_status::no_sectors},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_drive disc({500, 500});
        c.spoil(disc);
        auto reader = std::make_unique<cd_track_reader>(disc.drive());
        EXPECT_EQ(reader->open_track("D:\\Track01.cda"), c.status);
        // The rows ask only that no positive length is reported, so a zero or a negative one
        // passes.
        EXPECT_LE(reader->duration_seconds(), 0);
        std::vector<uint8_t> buffer(packet, guard);
        EXPECT_EQ(reader->read_sectors(buffer.data(), packet), 0u);
        EXPECT_EQ(disc.read_requests, 0);
        // The drive did open in every row, so there is a handle to give up, and one read is enough
        // to do it.
        EXPECT_EQ(disc.releases, 1);
        reader.reset();
        // Unchanged by the destructor, which must not release the handle a second time.
        EXPECT_EQ(disc.releases, 1);
        EXPECT_EQ(disc.misuses, std::vector<std::string>{});
    }
}

}  // namespace

namespace {

// An Enhanced CD: two audio tracks, then a data track; the last audio track
// holds 18,032 sectors (4:00.32) of audio before the 11,400 of the gap.
TEST(track_reader_toc, enhanced_cd_audio_ends_before_the_session_gap)
{
    constexpr int32_t audio = 18032, gap = 11400;
    const struct {
        const char* name;
        std::vector<int32_t> tracks;  // lengths, up to the next entry
        // The first track of the last session. 3 puts the data track in a session of its own,
        // while 1 means that the whole disc is one session.
        int last_session_track;       // the drive's answer; 0: none
        int32_t last_sector;          // of track 2
    } cases[] = {
        {"the drive says session 2", {900, audio + gap, 3000}, 3, 900 + audio - 1},
        {"the drive does not say, the gap fits", {900, audio + gap, 3000}, 0, 900 + audio - 1},
        {"the drive does not say, too close for a gap", {900, gap, 3000}, 0, 900 + gap - 1},
        {"one session: positions kept", {900, audio + gap, 3000}, 1, 900 + audio + gap - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_drive disc(c.tracks);
        // Entry 2 is track 3. Its data flag is what makes the track before it the last audio
        // track.
        disc.toc.entries[2].control_adr |= cd_toc_control_data;
        disc.last_session_track = c.last_session_track;
        cd_track_reader reader(disc.drive());
        ASSERT_EQ(reader.open_track("D:\\Track02.cda"), cd_toc_status::ok);
        EXPECT_EQ(reader.first_sector, 900);
        EXPECT_EQ(reader.last_sector, c.last_sector);
        // The first audio track and the data track are not moved.
        cd_track_reader first(disc.drive());
        ASSERT_EQ(first.open_track("D:\\Track01.cda"), cd_toc_status::ok);
        // The entry after track 1 is another audio track, so no gap is taken off and it ends right
        // before sector 900.
        EXPECT_EQ(first.last_sector, 899);
        cd_track_reader data(disc.drive());
        EXPECT_EQ(data.open_track("D:\\Track03.cda"), cd_toc_status::data_track);
    }
}

// A disc of audio tracks only, whatever the drive says of sessions.
TEST(track_reader_toc, last_audio_track_of_an_audio_disc_runs_to_the_lead_out)
{
    scripted_drive disc({900, 30000});
    // The drive claims a session starting at track 2, and 30000 sectors would leave room for a
    // gap. With no data track on the disc the end must still not move; a gap taken off would give
    // 19499.
    disc.last_session_track = 2;
    cd_track_reader reader(disc.drive());
    ASSERT_EQ(reader.open_track("D:\\Track02.cda"), cd_toc_status::ok);
    EXPECT_EQ(reader.last_sector, 30899);
}

}  // namespace
