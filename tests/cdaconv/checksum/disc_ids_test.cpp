// The disc ids of tables of contents that hold data tracks: two published
// discs, an Enhanced CD (the data track closes the disc) and a mixed-mode
// disc (data track 1), and for the MusicBrainz id the tables whose tracks
// and lead-out libdiscid chooses by its own rules.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "platform/cd_geometry.h"
#include "platform/cd_toc.h"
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

// A drive's table of contents: the tracks from `first` at `starts`
// (logical sectors), data where `data` says, the lead-out, and the drive's
// answer on the sessions. The platform's rules make the disc of it.
disc_layout drive_disc(int first, const std::vector<int32_t>& starts, const std::vector<bool>& data,
                       int32_t lead_out, cd_toc_session session)
{
    cd_toc toc{};
    toc.first_track = uint8_t(first);
    toc.last_track = uint8_t(first + int(starts.size()) - 1);
    for (size_t i = 0; i <= starts.size(); ++i) {
        cd_toc_entry& e = toc.entries[i];
        const bool lead = i == starts.size();
        e.track_number = lead ? 0xAA : uint8_t(first + int(i));
        e.control_adr = uint8_t(0x10 | (!lead && data[i] ? cd_toc_control_data : 0));
        const cd_msf msf = cd_sector_to_msf(lead ? lead_out : starts[i]);
        e.address[1] = msf.minutes;
        e.address[2] = msf.seconds;
        e.address[3] = msf.frames;
    }
    toc.last_session = session;
    return disc_layout_from_toc('D', toc);
}

// A drive's table and what libdiscid's rules give MusicBrainz of it, worked
// out by hand: the first track number and the offsets with the lead-in, [0]
// the lead-out; none for no id.
struct musicbrainz_case {
    const char* name;
    int first;
    std::vector<int32_t> starts;
    std::vector<bool> data;
    int32_t lead_out;
    cd_toc_session session;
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
    const disc_layout disc = drive_disc(c.first, c.starts, c.data, c.lead_out, c.session);
    ASSERT_TRUE(disc.readable());
    const std::string id = disc_musicbrainz_id(disc);
    if (c.offsets.empty()) {
        EXPECT_EQ(id, "");
        return;
    }
    const std::string expected = musicbrainz_reference_id(c.first, c.offsets);
    ASSERT_EQ(expected.size(), 28u);
    EXPECT_EQ(id, expected);
    // --info, the log, the tags and disc.cue all take the one in disc_ids.
    EXPECT_EQ(disc_ids_of(disc).musicbrainz, expected);
}

const bool A = false, D = true;
const cd_toc_session unknown = cd_toc_session::unknown, one = cd_toc_session::one, later = cd_toc_session::later;

INSTANTIATE_TEST_SUITE_P(
    tables, disc_musicbrainz,
    testing::Values(
        musicbrainz_case{"audio_disc", 1, {0, 12000, 30000}, {A, A, A}, 45000, unknown, {45150, 150, 12150, 30150}},
        // Tracks 1 and 2 are absent: their offsets are zeros.
        musicbrainz_case{"numbered_from_3", 3, {0, 20000}, {A, A}, 40000, one, {40150, 150, 20150}},
        // A drive that does not say: the data track lies more than the gap
        // after the audio.
        musicbrainz_case{"published_enhanced_cd", 1, enhanced_starts, enhanced_data, enhanced_lead_out, unknown,
                         enhanced_offsets()},
        musicbrainz_case{"published_mixed_mode", 1, minus_lead_in(mixed_lba), mixed_data(),
                         mixed_lead_out_lba - 150, one, mixed_offsets()},
        // A drive that says the data track is of the one session: no gap, the
        // disc's lead-out after the data track.
        musicbrainz_case{"data_track_last_in_one_session", 1, {0, 1500, 21500}, {A, A, D}, 21800, one,
                         {21950, 150, 1650}},
        // A drive that says a later session, whose data track lies closer
        // than the gap: the audio ends at the data track.
        musicbrainz_case{"later_session_closer_than_the_gap", 1, {0, 20000, 25000}, {A, A, D}, 40000, later,
                         {25150, 150, 20150}},
        // A lead-out before the last track: track 3 is left out, the lead-out
        // becomes its start - 11,400.
        musicbrainz_case{"lead_out_before_the_last_track", 1, {0, 20000, 60000}, {A, A, A}, 50000, unknown,
                         {48750, 150, 20150}},
        // ... and where that lies before every track: no id.
        musicbrainz_case{"lead_out_before_every_track", 1, {0, 5000}, {A, A}, 3000, unknown, {}},
        musicbrainz_case{"data_only", 1, {0}, {D}, 5000, unknown, {}}),
    [](const auto& param_info) { return param_name(param_info.param.name); });

}  // namespace
