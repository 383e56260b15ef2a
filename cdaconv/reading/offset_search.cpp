// A track's AccurateRip sums at every read offset of the search, from one
// read of the track and the frames around it. v1 is a sum of frames times
// their positions, so moving the window by one frame changes it by what
// leaves and enters it, from two running sums; v2 is not, and is summed in
// full at the offsets where v1 or the sector-450 sum points.
#include <algorithm>

#include "cdaconv/os/os.h"
#include "cdaconv/reading/reading.h"
#include "platform/cd_geometry.h"

namespace {

constexpr int64_t edge_frames = 5 * cd_frames_per_sector;  // the edge tracks' frames left out
constexpr size_t hint_limit = 64;                         // offsets the sector-450 sum may add

// A running sum of x[j] and of j * x[j] over a window [lo, hi) of frames:
// the sum of (j - base + 1) * x[j] over it is their difference.
struct window_sums {
    uint32_t plain = 0, weighted = 0;
    void add(const uint32_t* x, int64_t j)
    {
        plain += x[j];
        weighted += x[j] * static_cast<uint32_t>(j);
    }
    void remove(const uint32_t* x, int64_t j)
    {
        plain -= x[j];
        weighted -= x[j] * static_cast<uint32_t>(j);
    }
    // Weights counted from 1 at frame `first`.
    uint32_t value(int64_t first) const { return weighted - static_cast<uint32_t>(first - 1) * plain; }
};

uint32_t v2_at(const uint32_t* x, int64_t from, int64_t to, int64_t first)
{
    uint32_t sum = 0;
    for (int64_t j = from; j < to; ++j) {
        const uint64_t product = uint64_t(x[j]) * uint64_t(j - first + 1);
        sum += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
    }
    return sum;
}

}  // namespace

std::vector<int> offset_search_track(const std::vector<uint32_t>& frames, bool first_of_disc, bool last_of_disc,
                                     const std::vector<accuraterip_entry>& entries)
{
    const int64_t limit = offset_search_limit;
    const int64_t track_frames = static_cast<int64_t>(frames.size()) - 2 * limit;
    std::vector<int> best(static_cast<size_t>(2 * limit + 1), -1);
    if (track_frames <= 2 * edge_frames)
        return best;
    const uint32_t* x = frames.data();
    // The frames summed, relative to the window's start a: [kl, kh).
    const int64_t kl = first_of_disc ? edge_frames - 1 : 0;
    const int64_t kh = last_of_disc ? track_frames - edge_frames : track_frames;
    const int64_t h0 = 450 * int64_t{cd_frames_per_sector};
    const bool hinted = track_frames >= h0 + cd_frames_per_sector;
    window_sums v1, hint;
    for (int64_t j = kl; j < kh; ++j)
        v1.add(x, j);
    if (hinted)
        for (int64_t j = h0; j < h0 + cd_frames_per_sector; ++j)
            hint.add(x, j);
    const auto take = [&](size_t index, int confidence) { best[index] = std::max(best[index], confidence); };
    std::vector<int64_t> candidates;
    // An interrupt ends the search where it is; the caller says so.
    for (int64_t a = 0; a <= 2 * limit && !os_interrupted(); ++a) {
        if (a > 0) {
            v1.remove(x, a - 1 + kl);
            v1.add(x, a - 1 + kh);
            if (hinted) {
                hint.remove(x, a - 1 + h0);
                hint.add(x, a - 1 + h0 + cd_frames_per_sector);
            }
        }
        const uint32_t sum = v1.value(a);
        const uint32_t sector_450 = hinted ? hint.value(a + h0) : 0;
        bool candidate = false;
        for (const accuraterip_entry& e : entries) {
            if (e.confidence == 0)
                continue;
            if (e.crc == sum) {
                take(static_cast<size_t>(a), e.confidence);
                candidate = true;
            }
            if (hinted && e.sector_450 != 0 && e.sector_450 == sector_450 && candidates.size() < hint_limit)
                candidate = true;
        }
        if (candidate)
            candidates.push_back(a);
    }
    // v2 where v1 or the sector-450 sum points.
    for (const int64_t a : candidates) {
        if (os_interrupted())
            break;
        const uint32_t sum = v2_at(x, a + kl, a + kh, a);
        for (const accuraterip_entry& e : entries)
            if (e.confidence > 0 && e.crc == sum)
                take(static_cast<size_t>(a), e.confidence);
    }
    return best;
}
