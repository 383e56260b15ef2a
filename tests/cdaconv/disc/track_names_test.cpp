// The file names --name makes of a disc's text: one row a case.
#include <gtest/gtest.h>

#include "cdaconv/disc/track_names.h"

namespace {

disc_layout named_disc(const std::vector<std::pair<std::string, std::string>>& tracks)
{
    disc_layout disc;
    disc.title = "The Album";
    disc.performer = "A Band";
    int number = 1;
    for (const auto& [title, performer] : tracks) {
        disc_track t;
        t.number = number++;
        t.title = title;
        t.performer = performer;
        disc.tracks.push_back(t);
    }
    return disc;
}

TEST(track_names, follow_the_template_and_stay_apart)
{
    const struct {
        const char* name_template;
        std::vector<std::pair<std::string, std::string>> tracks;
        std::vector<std::string> names;  // tracks 1, 2, ...
    } rows[] = {
        {"", {{"One", ""}}, {"Track01.flac"}},
        {"%n - %a - %t (%A)", {{"One", ""}, {"Two", "Guest"}},
         {"01 - A Band - One (The Album).flac", "02 - Guest - Two (The Album).flac"}},
        // Characters a file system refuses, and control characters.
        {"%t", {{"AC/DC: \"Live\" <1|2> *?\\", ""}, {"tab\there", ""}},
         {"AC_DC_ _Live_ _1_2_ ___.flac", "tab_here.flac"}},
        // An empty field gives nothing; a name that comes out empty is TrackNN.
        {"%t", {{"", ""}, {"Two", ""}}, {"Track01.flac", "Two.flac"}},
        // A trailing dot or space, and the names Windows keeps for devices.
        {"%t", {{"Fin.", ""}, {"End ", ""}, {"con", ""}, {"COM1.x", ""}, {"Nul", ""}},
         {"Fin_.flac", "End_.flac", "_.flac", "_ (Track04).flac",
          "_ (Track05).flac"}},
        // Two tracks alike (even in case): the later gets its number.
        {"%t", {{"Intro", ""}, {"intro", ""}, {"Intro", ""}},
         {"Intro.flac", "intro (Track02).flac", "Intro (Track03).flac"}},
        {"100%% %x", {{"One", ""}}, {"100% %x.flac"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name_template);
        const disc_layout disc = named_disc(row.tracks);
        std::vector<int> numbers;
        for (const disc_track& t : disc.tracks)
            numbers.push_back(t.number);
        for (size_t i = 0; i < row.names.size(); ++i)
            EXPECT_EQ(track_file_name(row.name_template, disc, numbers, int(i) + 1, "flac"), row.names[i]);
    }
}

}  // namespace
