// The disc ids of two published discs whose tables of contents hold a data
// track: an Enhanced CD (the data track closes the disc) and a mixed-mode
// disc (data track 1).
#include <gtest/gtest.h>

#include <vector>

#include "cdaconv/checksum/checksum.h"

namespace {

disc_layout layout(const std::vector<int32_t>& starts, const std::vector<bool>& data, int32_t lead_out)
{
    disc_layout disc;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int32_t end = i + 1 < starts.size() ? starts[i + 1] : lead_out;
        disc_track t;
        t.number = int(i) + 1;
        t.start = starts[i];
        t.length = end - starts[i];
        t.data = data[i];
        disc.tracks.push_back(t);
    }
    disc.lead_out = lead_out;
    return disc;
}

TEST(disc_ids, enhanced_cd_counts_its_audio_and_the_discs_lead_out)
{
    const disc_layout disc = layout({0, 12617, 40337, 63075, 93260, 117965, 151715, 184190, 215110, 247305, 281585},
                                    {false, false, false, false, false, false, false, false, false, false, true},
                                    333651);
    EXPECT_EQ(disc_accuraterip_id(disc_ids_of(disc)), "010-00164419-00b9f6e2-9e11600b");
}

TEST(disc_ids, mixed_mode_disc_leaves_its_data_track_out)
{
    // The published addresses count the lead-in (LBA); the table of contents
    // gives them from the program area.
    std::vector<int32_t> starts = {150,    66728,  76502,  85963,  93760,  104048, 116066, 124743, 134206, 142916,
                                   151852, 160720, 169425, 178731, 188459, 196711, 206354, 214845, 223686, 225746,
                                   226384, 232668, 239447, 239931, 244989, 254264, 260066, 261222, 261674};
    for (int32_t& s : starts)
        s -= 150;
    std::vector<bool> data(starts.size(), false);
    data[0] = true;
    EXPECT_EQ(disc_accuraterip_id(disc_ids_of(layout(starts, data, 261976 - 150))), "028-00517a54-05a845d2-af0da31d");
}

}  // namespace
