// The 44-byte track files of an audio disc, built from its table of contents.
#include "framework/format/track_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_drive.h"
#include "tests/framework/format/track_file_expectations.h"

namespace {

std::vector<uint8_t> track_file(scripted_drive& disc, const char* path)
{
    std::vector<uint8_t> out(cd_track_file_size, 0xEE);
    if (!cd_track_file_for_path(path, disc.drive(), out.data()))
        out.clear();
    return out;
}

TEST(cd_track_file, layout_of_each_track)
{
    scripted_drive two_tracks({300, 450});
    EXPECT_EQ(track_file(two_tracks, "D:\\Track02.cda"), expected_track_02_of_300_450);

    // Tracks 5 and 6 of a disc whose program starts at sector 33,000.
    scripted_drive late({17999, 1}, 5, 33000);
    const std::vector<uint8_t> track_05 = {
        'R', 'I', 'F', 'F', 36, 0, 0, 0, 'C', 'D', 'D', 'A', 'f', 'm', 't', ' ',
        24, 0, 0, 0, 1, 0, 5, 0,
        0x4A, 0x41, 0x1D, 0x00,        // serial 0x071600 + 0x0B154A + 0x0B1600
        0xE8, 0x80, 0, 0,              // first sector 33,000
        0x4F, 0x46, 0, 0,              // 17,999 sectors
        0, 22, 7, 0,                   // starts at 7:22:00
        74, 59, 3, 0,                  // lasts 3:59:74
    };
    EXPECT_EQ(track_file(late, "D:/Track05.cda"), track_05);
    EXPECT_EQ(late.opens, late.releases);
}

TEST(cd_track_file, no_file_for_what_names_no_track_of_the_disc)
{
    scripted_drive disc({300, 450}, 5);
    for (const char* path : {"D:\\Track04.cda", "D:\\Track07.cda", "D:\\Track.cda", "D:\\Track05",
                             "E:\\Track05.cda", "D"}) {
        EXPECT_TRUE(track_file(disc, path).empty()) << path;
    }
    disc.fail_toc = true;
    EXPECT_TRUE(track_file(disc, "D:\\Track05.cda").empty());
    EXPECT_EQ(disc.opens, disc.releases);
}

// The track files a drive shows: its audio tracks, whatever the first number.
TEST(cd_track_file, tracks_with_a_track_file)
{
    struct disc_case {
        const char* name;
        std::vector<int32_t> lengths;
        int first_track;
        std::vector<int> data;  // entries of data tracks
        std::vector<int32_t> tracks;
    } cases[] = {
        {"audio", {300, 450, 75}, 1, {}, {1, 2, 3}},
        {"mixed mode", {300, 450, 75}, 1, {0}, {2, 3}},
        {"enhanced", {300, 450, 75, 900}, 1, {3}, {1, 2, 3}},
        {"from track 3", {300, 450}, 3, {}, {3, 4}},
        {"data only", {300}, 1, {0}, {}},
    };
    for (const disc_case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_drive disc(c.lengths, c.first_track);
        for (int entry : c.data)
            disc.toc.entries[entry].control_adr |= 0x04;
        EXPECT_EQ(cd_track_file_tracks(disc.toc), c.tracks);
    }
    // A track without sectors (its next entry at its own start) is listed:
    // opening its file is what fails.
    scripted_drive empty({300, 450, 75});
    empty.toc.entries[1].address[1] = empty.toc.entries[2].address[1];
    empty.toc.entries[1].address[2] = empty.toc.entries[2].address[2];
    empty.toc.entries[1].address[3] = empty.toc.entries[2].address[3];
    EXPECT_EQ(cd_track_file_tracks(empty.toc), (std::vector<int32_t>{1, 2, 3}));
    empty.toc.first_track = 0;
    EXPECT_TRUE(cd_track_file_tracks(empty.toc).empty());
}

}  // namespace
