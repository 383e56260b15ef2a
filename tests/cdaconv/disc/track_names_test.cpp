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
        // A suffixed name is checked against every name taken: track 3's
        // own suffix is track 1's title.
        {"%t", {{"X (Track03)", ""}, {"X", ""}, {"X", ""}},
         {"X (Track03).flac", "X.flac", "X (Track03 2).flac"}},
        {"%t", {{"X", ""}, {"X", ""}, {"X (Track02)", ""}},
         {"X.flac", "X (Track02).flac", "X (Track02) (Track03).flac"}},
        // Case folded beyond ASCII.
        {"%t", {{"\xc3\xa9t\xc3\xa9", ""}, {"\xc3\x89T\xc3\x89", ""}, {"\xce\xa3\xce\xb9", ""}, {"\xcf\x83\xce\x99", ""}},
         {"\xc3\xa9t\xc3\xa9.flac", "\xc3\x89T\xc3\x89 (Track02).flac", "\xce\xa3\xce\xb9.flac",
          "\xcf\x83\xce\x99 (Track04).flac"}},
        // Without %n only the names alike get a suffix, track 1 none.
        {"%A", {{"One", ""}, {"Two", ""}}, {"The Album.flac", "The Album (Track02).flac"}},
        // The template's own text is cleaned as the fields are.
        {"a:b*c?<d>|e\"f\\g/%t", {{"T", ""}}, {"a_b_c__d__e_f_g_T.flac"}},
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

namespace {

bool whole_utf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The name's length as the system's limit counts it: UTF-16 units on
// Windows (a 4-byte sequence is two), bytes elsewhere.
size_t limit_length(const std::string& s)
{
#ifdef _WIN32
    size_t units = 0;
    for (unsigned char b : s)
        units += (b & 0xC0) == 0x80 ? 0 : b >= 0xF0 ? 2 : 1;
    return units;
#else
    return s.size();
#endif
}

TEST(track_names, long_names_are_cut_at_a_character_keeping_the_extension)
{
    // 300 two-byte letters, then a four-byte one at the cut; two tracks
    // alike so the second's suffix must fit too.
    std::string title;
    for (int i = 0; i < 126; ++i)
        title += "\xc3\xa9";
    title += "\xf0\x9f\x8e\xb5";
    for (int i = 0; i < 174; ++i)
        title += "\xc3\xa9";
    const disc_layout disc = named_disc({{title, ""}, {title, ""}});
    const std::vector<int> numbers = {1, 2};
    const std::string first = track_file_name("%t", disc, numbers, 1, "flac");
    const std::string second = track_file_name("%t", disc, numbers, 2, "flac");
    const size_t length_first = limit_length(first), length_second = limit_length(second);
    for (const std::string& name : {first, second}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(whole_utf8(name));
        EXPECT_TRUE(name.starts_with("\xc3\xa9\xc3\xa9"));
    }
    EXPECT_TRUE(first.ends_with("\xc3\xa9.flac") || first.ends_with("\x8e\xb5.flac"));
    EXPECT_TRUE(second.ends_with(" (Track02).flac"));
    // At the limit, or one short of it where a whole character would not fit.
    EXPECT_LE(length_first, 255u);
    EXPECT_GE(length_first, 252u);
    EXPECT_LE(length_second, 255u);
    EXPECT_GE(length_second, 252u);
    EXPECT_NE(first, second);
    // A name that fits is left whole.
    EXPECT_EQ(track_file_name("%t", named_disc({{std::string(250, 'a'), ""}}), {1}, 1, "flac"),
              std::string(250, 'a') + ".flac");
}

}  // namespace
