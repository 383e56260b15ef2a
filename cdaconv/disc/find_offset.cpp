// cdaconv --find-offset: the read offsets at which the disc's first audio
// tracks of 10 s or more match the AccurateRip database file, each track
// read once with the frames around it and its sums slid over the offsets.
#include "cdaconv/disc/disc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cdaconv/disc/rip_record.h"
#include "cdaconv/reading/reading.h"
#include "platform/cd_geometry.h"

namespace {

constexpr size_t searched_tracks = 3;
constexpr int32_t shortest_searched = 10 * cd_sectors_per_second;

struct offset_line {
    int32_t offset = 0;
    std::vector<int> confidences;  // of the tracks that match, in disc order
    int total() const
    {
        int sum = 0;
        for (int c : confidences)
            sum += c;
        return sum;
    }
};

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

}  // namespace

int find_offset(const cli_options& options, const disc_layout& disc)
{
    if (!disc.readable())
        return cli_fail(disc.failure());
    // The file read and checked against the disc as a rip checks it.
    accuraterip_response response;
    if (std::string why; !rip_load_accuraterip(options.accuraterip, disc, response, why))
        return cli_fail(why);
    const std::vector<accuraterip_chunk>& chunks = response.chunks;
    // The first audio tracks long enough to search.
    std::vector<const disc_track*> tracks;
    for (size_t i = 0; i < disc.audio_session_tracks() && tracks.size() < searched_tracks; ++i) {
        const disc_track& t = disc.tracks[i];
        if (!t.data && t.status == cd_toc_status::ok && t.length >= shortest_searched)
            tracks.push_back(&t);
    }
    if (tracks.empty())
        return cli_fail("the disc in drive " + disc.drive() + " has no audio track of 10 s or more to find the offset on");

    const int64_t limit = offset_search_limit;
    std::vector<std::vector<int>> matches;
    drive_sectors drive(track_path_on(disc.letter, tracks[0]->number), disc, options.reading.retries);
    for (const disc_track* t : tracks) {
        const int64_t frames = int64_t(t->length) * cd_frames_per_sector;
        std::vector<uint32_t> window(static_cast<size_t>(frames + 2 * limit));
        std::string error;
        if (!drive.read_frames(int64_t(t->start) * cd_frames_per_sector - limit, frames + 2 * limit,
                               reinterpret_cast<uint8_t*>(window.data()), error))
            return cli_fail("track " + std::to_string(t->number) + ": " + error);
        bool first = false, last = false;
        disc.audio_session_place(t->number, &first, &last);
        matches.push_back(offset_search_track(window, first, last, entries_of(chunks, disc, t->number)));
    }
    std::vector<offset_line> lines;
    for (int64_t i = 0; i <= 2 * limit; ++i) {
        offset_line line;
        line.offset = static_cast<int32_t>(i - limit);
        for (const std::vector<int>& m : matches)
            if (m[static_cast<size_t>(i)] >= 0)
                line.confidences.push_back(m[static_cast<size_t>(i)]);
        if (!line.confidences.empty())
            lines.push_back(line);
    }
    if (lines.empty())
        return cli_fail("no read offset from -2940 to +2940 makes a track of the disc match " + options.accuraterip);
    // The most likely first: more tracks, then more confidence, then nearer 0.
    std::stable_sort(lines.begin(), lines.end(), [](const offset_line& a, const offset_line& b) {
        if (a.confidences.size() != b.confidences.size())
            return a.confidences.size() > b.confidences.size();
        if (a.total() != b.total())
            return a.total() > b.total();
        return std::abs(a.offset) < std::abs(b.offset);
    });
    for (const offset_line& line : lines) {
        std::string confidences;
        for (int c : line.confidences)
            confidences += (confidences.empty() ? "" : ", ") + std::to_string(c);
        std::printf("offset %+d: %zu of %zu track%s match (confidence %s)\n", static_cast<int>(line.offset),
                    line.confidences.size(), tracks.size(), tracks.size() == 1 ? "" : "s", confidences.c_str());
    }
    return std::fflush(stdout) == 0 ? cli_exit_ok : cli_fail("standard output not writable");
}
