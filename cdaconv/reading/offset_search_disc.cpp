// The read offset's search over a disc: its first long audio tracks read by
// the track reader with the frames around them, each matched at every
// offset, the offsets that match ranked.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cdaconv/os/os.h"
#include "cdaconv/reading/reading.h"
#include "platform/cd_geometry.h"

namespace {

constexpr size_t searched_tracks = 3;
constexpr int32_t shortest_searched = 10 * cd_sectors_per_second;

// The file's entries for track `number`, of every chunk.
std::vector<accuraterip_entry> entries_of(const std::vector<accuraterip_chunk>& chunks, const disc_layout& disc,
                                          int number)
{
    std::vector<accuraterip_entry> entries;
    const size_t index = static_cast<size_t>(number - disc.toc.first_track);
    for (const accuraterip_chunk& chunk : chunks)
        if (index < chunk.entries.size())
            entries.push_back(chunk.entries[index]);
    return entries;
}

// A track's frames and those around it, as the drive gives them.
class frame_window final : public track_sink {
public:
    explicit frame_window(size_t frames) : frames_(frames) {}
    bool take_bytes(const uint8_t* data, size_t size, std::string&) override
    {
        std::memcpy(reinterpret_cast<uint8_t*>(frames_.data()) + taken_, data, size);
        taken_ += size;
        return true;
    }
    const std::vector<uint32_t>& frames() const { return frames_; }

private:
    std::vector<uint32_t> frames_;
    size_t taken_ = 0;
};

}  // namespace

int offset_match::total() const
{
    int sum = 0;
    for (int c : confidences)
        sum += c;
    return sum;
}

bool offset_search_disc(const disc_layout& disc, const std::vector<accuraterip_chunk>& chunks, int retries,
                        offset_search_result& result, std::string& error)
{
    std::vector<const disc_track*> tracks;
    for (size_t i = 0; i < disc.audio_session_tracks() && tracks.size() < searched_tracks; ++i) {
        const disc_track& t = disc.tracks[i];
        if (!t.data && t.status == cd_toc_status::ok && t.length >= shortest_searched)
            tracks.push_back(&t);
    }
    if (tracks.empty()) {
        error = "the disc in drive " + disc.drive() + " has no audio track of 10 s or more to find the offset on";
        return false;
    }
    const int64_t limit = offset_search_limit;
    std::vector<std::vector<int>> matches;
    // One open of the drive for every track searched.
    drive_sectors drive(track_path_on(disc.letter, tracks[0]->number), disc, retries);
    for (const disc_track* t : tracks) {
        read_settings reading;
        reading.retries = retries;
        track_reader reader({track_path_on(disc.letter, t->number), nullptr, &disc, reading, 0}, drive);
        frame_window window(static_cast<size_t>(int64_t(t->length) * cd_frames_per_sector + 2 * limit));
        if (std::string detail; !reader.read_around(limit, window, detail)) {
            error = "track " + std::to_string(t->number) + ": " + detail;
            return false;
        }
        bool first = false, last = false;
        disc.audio_session_place(t->number, &first, &last);
        // A silent track sums to nothing at every offset its silence covers:
        // it tells no offset, so it is left out of the count and every line.
        const std::vector<uint32_t>& frames = window.frames();
        if (!std::all_of(frames.begin() + limit, frames.end() - limit, [](uint32_t f) { return f == 0; }))
            matches.push_back(offset_search_track(frames, first, last, entries_of(chunks, disc, t->number)));
        if (os_interrupted()) {
            error = "the offset search was interrupted";
            return false;
        }
    }
    if (matches.empty()) {
        error = "the tracks searched are silent: no read offset can be found on this disc";
        return false;
    }
    result = {matches.size(), {}};
    for (int64_t i = 0; i <= 2 * limit; ++i) {
        offset_match line;
        line.offset = static_cast<int32_t>(i - limit);
        for (const std::vector<int>& m : matches)
            if (m[static_cast<size_t>(i)] >= 0)
                line.confidences.push_back(m[static_cast<size_t>(i)]);
        if (!line.confidences.empty())
            result.matches.push_back(line);
    }
    std::stable_sort(result.matches.begin(), result.matches.end(), [](const offset_match& a, const offset_match& b) {
        if (a.confidences.size() != b.confidences.size())
            return a.confidences.size() > b.confidences.size();
        if (a.total() != b.total())
            return a.total() > b.total();
        return std::abs(a.offset) < std::abs(b.offset);
    });
    return true;
}
