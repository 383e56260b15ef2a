// The disc ids of tables of contents that hold data tracks: two published
// discs, an Enhanced CD (the data track closes the disc) and a mixed-mode
// disc (data track 1), and for the MusicBrainz id the tables whose tracks
// and lead-out libdiscid chooses by its own rules.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "tests/support/musicbrainz_reference.h"
#include "tests/support/param_name.h"

namespace {

disc_layout layout(int first, const std::vector<int32_t>& starts, const std::vector<bool>& data, int32_t lead_out)
{
    disc_layout disc;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int32_t end = i + 1 < starts.size() ? starts[i + 1] : lead_out;
        disc_track t;
        t.number = first + int(i);
        t.start = starts[i];
        t.length = end - starts[i];
        t.data = data[i];
        disc.tracks.push_back(t);
    }
    disc.lead_out = lead_out;
    return disc;
}

// The published Enhanced CD: ten audio tracks, the data track, the lead-out.
const std::vector<int32_t> enhanced_starts = {0,      12617,  40337,  63075,  93260, 117965,
                                              151715, 184190, 215110, 247305, 281585};
const std::vector<bool> enhanced_data = {false, false, false, false, false, false, false, false, false, false, true};
constexpr int32_t enhanced_lead_out = 333651;

// The published mixed-mode disc: data track 1, then 28 audio tracks; its
// addresses count the lead-in (LBA).
const std::vector<int32_t> mixed_lba = {150,    66728,  76502,  85963,  93760,  104048, 116066, 124743, 134206, 142916,
                                        151852, 160720, 169425, 178731, 188459, 196711, 206354, 214845, 223686, 225746,
                                        226384, 232668, 239447, 239931, 244989, 254264, 260066, 261222, 261674};
constexpr int32_t mixed_lead_out_lba = 261976;

std::vector<int32_t> minus_lead_in(std::vector<int32_t> lba)
{
    for (int32_t& s : lba)
        s -= 150;
    return lba;
}

std::vector<bool> mixed_data()
{
    std::vector<bool> data(mixed_lba.size(), false);
    data[0] = true;
    return data;
}

TEST(disc_ids, enhanced_cd_counts_its_audio_and_the_discs_lead_out)
{
    const disc_layout disc = layout(1, enhanced_starts, enhanced_data, enhanced_lead_out);
    EXPECT_EQ(disc_accuraterip_id(disc_ids_of(disc)), "010-00164419-00b9f6e2-9e11600b");
}

TEST(disc_ids, mixed_mode_disc_leaves_its_data_track_out)
{
    const disc_layout disc = layout(1, minus_lead_in(mixed_lba), mixed_data(), mixed_lead_out_lba - 150);
    EXPECT_EQ(disc_accuraterip_id(disc_ids_of(disc)), "028-00517a54-05a845d2-af0da31d");
}

// A table of contents (logical sectors) and what libdiscid's rules give
// MusicBrainz of it, worked out by hand: the first track number and the
// offsets with the lead-in, [0] the lead-out; none for no id.
struct musicbrainz_case {
    const char* name;
    int first;
    std::vector<int32_t> starts;
    std::vector<bool> data;
    int32_t lead_out;
    std::vector<int32_t> offsets;
};

void PrintTo(const musicbrainz_case& c, std::ostream* out)
{
    *out << c.name;
}

// The Enhanced CD's: its audio session ends 11,400 sectors before the data
// track (281,585 + 150 - 11,400), which is not counted.
std::vector<int32_t> enhanced_offsets()
{
    std::vector<int32_t> offsets = {270335};
    for (size_t i = 0; i + 1 < enhanced_starts.size(); ++i)
        offsets.push_back(enhanced_starts[i] + 150);
    return offsets;
}

// The mixed-mode disc's: the data track 1 counts, the lead-out is the disc's.
std::vector<int32_t> mixed_offsets()
{
    std::vector<int32_t> offsets = {mixed_lead_out_lba};
    offsets.insert(offsets.end(), mixed_lba.begin(), mixed_lba.end());
    return offsets;
}

class disc_musicbrainz : public testing::TestWithParam<musicbrainz_case> {};

TEST_P(disc_musicbrainz, id_of_the_tracks_libdiscid_takes)
{
    const musicbrainz_case& c = GetParam();
    const std::string id = disc_musicbrainz_id(layout(c.first, c.starts, c.data, c.lead_out));
    if (c.offsets.empty()) {
        EXPECT_EQ(id, "");
        return;
    }
    const std::string expected = musicbrainz_reference_id(c.first, c.offsets);
    ASSERT_EQ(expected.size(), 28u);
    EXPECT_EQ(id, expected);
    // --info, the log, the tags and disc.cue all take the one in disc_ids.
    EXPECT_EQ(disc_ids_of(layout(c.first, c.starts, c.data, c.lead_out)).musicbrainz, expected);
}

const bool A = false, D = true;

INSTANTIATE_TEST_SUITE_P(
    tables, disc_musicbrainz,
    testing::Values(
        musicbrainz_case{"audio_disc", 1, {0, 12000, 30000}, {A, A, A}, 45000, {45150, 150, 12150, 30150}},
        // Tracks 1 and 2 are absent: their offsets are zeros.
        musicbrainz_case{"numbered_from_3", 3, {0, 20000}, {A, A}, 40000, {40150, 150, 20150}},
        musicbrainz_case{"published_enhanced_cd", 1, enhanced_starts, enhanced_data, enhanced_lead_out,
                         enhanced_offsets()},
        musicbrainz_case{"published_mixed_mode", 1, minus_lead_in(mixed_lba), mixed_data(),
                         mixed_lead_out_lba - 150, mixed_offsets()},
        // The session ends 11,400 sectors before the first data track after
        // the last audio track.
        musicbrainz_case{"enhanced_cd_of_two_data_tracks", 1, {0, 15000, 40000, 60000}, {A, A, D, D}, 80000,
                         {28750, 150, 15150}},
        // A lead-out before the last track: track 3 is left out, the lead-out
        // becomes its start - 11,400.
        musicbrainz_case{"lead_out_before_the_last_track", 1, {0, 20000, 60000}, {A, A, A}, 50000,
                         {48750, 150, 20150}},
        // A data track closer than the gap: 25,000 + 150 - 11,400 lies before
        // track 2, which is left out; track 1 ends 11,400 before track 2.
        musicbrainz_case{"data_track_inside_the_gap", 1, {0, 20000, 25000}, {A, A, D}, 40000, {8750, 150}},
        // No track with a lead-out after it: no id.
        musicbrainz_case{"gap_before_every_track", 1, {0, 5000}, {A, D}, 9000, {}},
        // A start before the program area counts as its first sector.
        musicbrainz_case{"start_before_the_program_area", 1, {-30, 9000}, {A, A}, 20000, {20150, 150, 9150}},
        musicbrainz_case{"data_only", 1, {0}, {D}, 5000, {}}),
    [](const auto& param_info) { return param_name(param_info.param.name); });

}  // namespace
