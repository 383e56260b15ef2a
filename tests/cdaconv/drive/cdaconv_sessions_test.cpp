// A cue image whose audio tracks are followed by a data track, with and
// without the sheet's word that the data track begins a second session:
// the listing's lengths, the MusicBrainz id (libdiscid's, over the layout
// the row describes) and a test-and-copy rip of the last audio track,
// which must hold the image's bytes.
#include <discid/discid.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/sector_content.h"
#include "tests/support/test_files.h"
#include "tools/disc_image/disc_image.h"

namespace {

// libdiscid's id of audio tracks `first`.. starting at `starts` (logical
// sectors) with the lead-out at `lead_out`.
std::string musicbrainz_id(int first, const std::vector<int>& starts, int lead_out)
{
    int offsets[100] = {};
    offsets[0] = lead_out + 150;
    for (size_t i = 0; i < starts.size(); ++i)
        offsets[first + int(i)] = starts[i] + 150;
    DiscId* d = discid_new();
    std::string id;
    if (discid_put(d, first, first + int(starts.size()) - 1, offsets) != 0)
        id = discid_get_id(d);
    discid_free(d);
    return id;
}

class cdaconv_sessions : public cdaconv_folders {};

// Audio of 1,500 and 20,000 sectors, then 300 sectors of a MODE1/2352
// track at sector 21,500.
TEST_F(cdaconv_sessions, audio_before_a_data_track_ends_where_its_session_does)
{
    constexpr uint32_t one = 1500, two = 20000, data = 300;
    const struct {
        const char* name;
        bool rem_session;  // REM SESSION 02 before the data track
        int data_start;    // where the listing places the data track
        int id_lead_out;   // the lead-out the MusicBrainz id counts
    } cases[] = {
        // One session: the disc's own lead-out, after the data track.
        {"no session word", false, 21500, 21800},
        // An Enhanced CD: the image lacks the gap, which goes before the
        // data track; the first session ends where the audio does.
        {"rem session 02", true, 21500 + 11400, 21500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_folder(folder + "/" + std::to_string(&c - cases));
        const std::string cue = dir + "/disc.cue";
        const auto marked = [](uint32_t first) {
            return [first](uint32_t i, uint8_t* s) { fill_marked_sector(first + i, s); };
        };
        ASSERT_EQ(write_bin_cue(cue, {{one, marked(0)}, {two, marked(one)}, {data, marked(one + two), true}}), "");
        if (c.rem_session) {
            std::string sheet = read_text(cue);
            const size_t at = sheet.find("  TRACK 03");
            ASSERT_NE(at, std::string::npos);
            sheet.insert(at, "REM SESSION 02\n");
            std::ofstream(cue, std::ios::binary) << sheet;
        }

        const program_run info = run_program(CDACONV, {"-d", cue, "--info"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        char listed[128];
        std::snprintf(listed, sizeof listed, "    2  audio  %6u  %8u", one, two);
        EXPECT_NE(info.out.find(listed), std::string::npos) << info.out;
        std::snprintf(listed, sizeof listed, "    3  data   %6d  %8u", c.data_start, data);
        EXPECT_NE(info.out.find(listed), std::string::npos) << info.out;
        const std::string id = musicbrainz_id(1, {0, int(one)}, c.id_lead_out);
        ASSERT_FALSE(id.empty());
        EXPECT_NE(info.out.find("MusicBrainz disc id: " + id + "\n"), std::string::npos) << info.out;

        const std::string wav = dir + "/t.wav";
        const program_run rip = run_program(CDACONV, {"-q", "-d", cue, "--test", "2", wav});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        sound_file got;
        ASSERT_TRUE(read_sound_file(wav, got));
        const std::vector<uint8_t> bin = read_file(dir + "/disc.bin");
        ASSERT_GE(bin.size(), size_t(one + two) * cd_sector_bytes);
        EXPECT_TRUE(sample_bytes(got.samples) ==
                    std::vector<uint8_t>(bin.begin() + std::ptrdiff_t(one) * cd_sector_bytes,
                                         bin.begin() + std::ptrdiff_t(one + two) * cd_sector_bytes));
    }
}

}  // namespace
