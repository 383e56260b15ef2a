// The model of the disc cdaconv builds from a table of contents: each
// track's place, flags and verdict by the platform's rules, and the line a
// user reads for each verdict.
#include "cdaconv/drive/drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_drive.h"

namespace {

TEST(disc_layout, tracks_lengths_flags_and_lead_out_from_the_table)
{
    scripted_drive disc({300, 450, 75}, 3, 33);
    disc.toc.entries[0].control_adr |= cd_toc_control_pre_emphasis;
    disc.toc.entries[1].control_adr |= cd_toc_control_copy_permitted;
    disc.toc.entries[2].control_adr |= cd_toc_control_data;
    const disc_layout layout = disc_layout_from_toc('D', disc.toc);
    ASSERT_TRUE(layout.readable());
    ASSERT_EQ(layout.tracks.size(), 3u);
    const struct {
        int number;
        int32_t start, length;
        bool pre_emphasis, copy_permitted, data;
    } want[] = {{3, 33, 300, true, false, false}, {4, 333, 450, false, true, false}, {5, 783, 75, false, false, true}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const disc_track& t = layout.tracks[i];
        EXPECT_EQ(t.number, want[i].number);
        EXPECT_EQ(t.start, want[i].start);
        EXPECT_EQ(t.length, want[i].length);
        EXPECT_EQ(t.pre_emphasis, want[i].pre_emphasis);
        EXPECT_EQ(t.copy_permitted, want[i].copy_permitted);
        EXPECT_EQ(t.data, want[i].data);
    }
    EXPECT_EQ(layout.lead_out, 858);
    EXPECT_EQ(layout.data_tracks(), std::vector<int>{5});
    EXPECT_EQ(layout.track_range(), "tracks 3-5");
}

// Every verdict of the rules has its line, from the model alone.
TEST(disc_layout, each_refusal_has_its_line)
{
    const struct {
        const char* name;
        void (*spoil)(cd_toc&);
        int track;
        std::string line;
    } cases[] = {
        {"served", [](cd_toc&) {}, 1, ""},
        {"no track number", [](cd_toc&) {}, 0, "the path names no track (a track file is named like Track01.cda)"},
        {"not on the disc", [](cd_toc&) {}, 4, "no track 4 on the disc in drive D: (it has tracks 1-3)"},
        {"data", [](cd_toc& t) { t.entries[1].control_adr |= cd_toc_control_data; }, 2,
         "track 2 is a data track, not audio"},
        {"no sectors", [](cd_toc& t) { scripted_set_entry(t, 1, 2, 0); }, 1,
         "the table of contents gives track 1 no sectors"},
        {"before the program area", [](cd_toc& t) { scripted_set_entry(t, 0, 1, -75); }, 1,
         "the table of contents places track 1 before the disc's program area (at 0:00:01.00)"},
        {"after the lead-out", [](cd_toc& t) { scripted_set_entry(t, 3, 0xAA, 400); }, 2,
         "the table of contents ends track 2 past the disc's lead-out (at 0:00:07.33)"},
        {"at the lead-out", [](cd_toc& t) { scripted_set_entry(t, 3, 0xAA, 300); }, 3,
         "the disc image ends before track 3 (at 0:00:06.00, track 3 would start at 0:00:10.00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_drive disc({300, 300, 300});
        c.spoil(disc.toc);
        EXPECT_EQ(disc_layout_from_toc('D', disc.toc).refusal(c.track), c.line);
    }
    scripted_drive unnamed({300});
    unnamed.toc.first_track = 0;
    const disc_layout none = disc_layout_from_toc('D', unnamed.toc);
    EXPECT_FALSE(none.readable());
    EXPECT_EQ(none.refusal(1), "the disc in drive D: has an unusable table of contents");
}

// The audio session as the platform's rules give it: which tracks it holds,
// its last audio track and its lead-out, from the table and the drive's
// answer on sessions.
TEST(disc_layout, audio_session_by_the_drives_answer)
{
    constexpr int32_t gap = 11400;
    const struct {
        const char* name;
        std::vector<int32_t> tracks;  // lengths from sector 0
        std::vector<int> data;        // the data tracks
        int last_session_track;       // the drive's answer; 0: none
        size_t session_tracks;
        int last_audio;
        int32_t lead_out;
        int32_t audio_end;  // the sector after the last audio track
    } cases[] = {
        {"audio only", {900, 1000}, {}, 1, 2, 2, 1900, 1900},
        {"enhanced, the drive says so", {900, 1000 + gap, 300}, {3}, 3, 2, 2, 1900, 1900},
        {"enhanced, the drive says so, no room for the gap", {900, 1000, 300}, {3}, 3, 2, 2, 1900, 1900},
        {"the drive does not say, the gap fits", {900, 1000 + gap, 300}, {3}, 0, 2, 2, 1900, 1900},
        {"the drive does not say, too close for a gap", {900, 1000, 300}, {3}, 0, 3, 2, 2200, 1900},
        {"one session with a data track last", {900, 1000 + gap, 300}, {3}, 1, 3, 2, 2200 + gap, 1900 + gap},
        {"mixed mode: data first", {900, 1000, 300}, {1}, 1, 3, 3, 2200, 2200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_drive disc(c.tracks);
        for (int number : c.data)
            disc.toc.entries[number - 1].control_adr |= cd_toc_control_data;
        disc.last_session_track = c.last_session_track;
        const cd_drive drive = disc.drive();
        const cd_drive_handle h = drive.ops->open(drive.env, "\\\\.\\D:", nullptr);
        cd_toc toc{};
        ASSERT_EQ(cd_toc_read(drive, h, &toc), cd_toc_status::ok);
        drive.ops->release(drive.env, h);
        const disc_layout layout = disc_layout_from_toc('D', toc);
        EXPECT_EQ(layout.audio_session_tracks(), c.session_tracks);
        EXPECT_EQ(layout.audio_session.last_audio_track, c.last_audio);
        EXPECT_EQ(layout.audio_session_lead_out(), c.lead_out);
        const disc_track& last = layout.tracks[size_t(c.last_audio) - 1];
        EXPECT_EQ(last.start + last.length, c.audio_end);
    }
}

// After a refused read, where an image that lacks sectors ends.
TEST(disc_layout, image_end_of_a_refused_read)
{
    scripted_drive disc({300, 300});
    disc_layout layout = disc_layout_from_toc('D', disc.toc);
    EXPECT_EQ(layout.image_end(1, 100), std::nullopt);  // the image lacks nothing
    layout.tracks[0].missing_from = 102;
    layout.tracks[1].missing_from = 300;
    EXPECT_EQ(layout.image_end(1, 100), 102);           // inside the read of 100..103
    EXPECT_EQ(layout.image_end(1, 40), std::nullopt);   // a read before it: another cause
    EXPECT_EQ(layout.image_end(2, 0), 0);               // none of track 2 is there
}

}  // namespace

namespace {

// What a drive's sub-channel gives (no image reader checks it): a code
// without its form is left out with one warning, all zeros silently, and a
// note's control characters do not reach the outputs.
TEST(disc_layout, a_drives_codes_are_taken_only_in_their_form)
{
    scripted_drive drive({300, 450, 75}, 1, 0);
    disc_layout layout = disc_layout_from_toc('D', drive.toc);
    layout.notes = {"note\nverdict: accurate"};
    cd_disc_text text;
    text.catalog = "012345678901\n";
    text.tracks = {{"USABC0100001", {}}, {"000000000000", {}}, {"US\nBC0100001", {}}};
    disc_take_text(layout, text);
    EXPECT_EQ(layout.catalog, "");
    EXPECT_EQ(layout.tracks[0].isrc, "USABC0100001");
    EXPECT_EQ(layout.tracks[1].isrc, "");
    EXPECT_EQ(layout.tracks[2].isrc, "");
    ASSERT_EQ(layout.notes.size(), 3u);
    EXPECT_EQ(layout.notes[0], "note verdict: accurate");
    EXPECT_EQ(layout.notes[1], "warning: drive D: the catalog number \"012345678901 \" is not 13 digits; it is left out");
    EXPECT_EQ(layout.notes[2],
              "warning: drive D: track 3's ISRC \"US BC0100001\" is not of the form CCXXXYYNNNNN; it is left out");

    text = {};
    text.catalog = "0123456789012";
    disc_take_text(layout, text);
    EXPECT_EQ(layout.catalog, "0123456789012");
}

}  // namespace
