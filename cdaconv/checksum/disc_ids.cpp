#include "cdaconv/checksum/checksum.h"

#include <cstdio>

#include "platform/cd_geometry.h"

namespace {

// freedb counts whole seconds of the disc's addresses, lead-in included.
uint32_t freedb_seconds(int32_t sector)
{
    return static_cast<uint32_t>(sector + cd_lead_in_sectors) / cd_sectors_per_second;
}

uint32_t digit_sum(uint32_t n)
{
    uint32_t sum = 0;
    for (; n > 0; n /= 10)
        sum += n % 10;
    return sum;
}

uint32_t freedb_id(const disc_layout& disc)
{
    uint32_t n = 0;
    for (const disc_track& t : disc.tracks)
        n += digit_sum(freedb_seconds(t.start));
    const uint32_t length = freedb_seconds(disc.lead_out) - freedb_seconds(disc.tracks.front().start);
    return (n % 255) << 24 | length << 8 | static_cast<uint32_t>(disc.tracks.size());
}

}  // namespace

disc_ids disc_ids_of(const disc_layout& disc)
{
    disc_ids ids;
    if (disc.tracks.empty())
        return ids;
    // AccurateRip sums the audio tracks alone, counted from 1 (a mixed-mode
    // disc's data track 1 and an Enhanced CD's closing data track are left
    // out), with the disc's own lead-out, after any data track.
    const auto weight = [](int32_t sector) { return static_cast<uint32_t>(sector > 0 ? sector : 1); };
    uint32_t count = 0;
    for (const disc_track& t : disc.tracks) {
        if (t.data)
            continue;
        ++count;
        ids.accuraterip_id1 += static_cast<uint32_t>(t.start);
        ids.accuraterip_id2 += weight(t.start) * count;
    }
    ids.accuraterip_id1 += static_cast<uint32_t>(disc.lead_out);
    ids.accuraterip_id2 += weight(disc.lead_out) * (count + 1);
    ids.accuraterip_tracks = static_cast<int>(count);
    ids.freedb = freedb_id(disc);
    ids.musicbrainz = disc_musicbrainz_id(disc);
    return ids;
}

std::string disc_accuraterip_id(const disc_ids& ids)
{
    char text[40];
    std::snprintf(text, sizeof text, "%03d-%08x-%08x-%08x", ids.accuraterip_tracks,
                  static_cast<unsigned>(ids.accuraterip_id1), static_cast<unsigned>(ids.accuraterip_id2),
                  static_cast<unsigned>(ids.freedb));
    return text;
}

std::string disc_freedb_id(const disc_ids& ids)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(ids.freedb));
    return text;
}
