// A response against the disc and its tracks.
#include "cdaconv/accuraterip/accuraterip.h"

namespace {

std::string accuraterip_chunk_id(const accuraterip_chunk& chunk)
{
    disc_ids ids;
    ids.accuraterip_tracks = chunk.tracks;
    ids.accuraterip_id1 = chunk.id1;
    ids.accuraterip_id2 = chunk.id2;
    ids.freedb = chunk.freedb;
    return disc_accuraterip_id(ids);
}

}  // namespace

std::string accuraterip_disc_mismatch(const accuraterip_response& response, const disc_ids& ids)
{
    // The chunk's track count is how many entries it holds, which is not
    // always the disc's audio track count (a mixed-mode disc's data track
    // takes an entry): the ids alone name the disc.
    for (const accuraterip_chunk& chunk : response.chunks)
        if (chunk.id1 != ids.accuraterip_id1 || chunk.id2 != ids.accuraterip_id2 || chunk.freedb != ids.freedb)
            return "the AccurateRip file is for disc " + accuraterip_chunk_id(chunk) + ", not this disc (" +
                   disc_accuraterip_id(ids) + ")";
    return {};
}

accuraterip_result accuraterip_check(const accuraterip_response& response, const disc_layout& disc, int number,
                                     uint32_t v1, uint32_t v2)
{
    accuraterip_result result;
    if (disc.tracks.empty() || number < disc.tracks.front().number)
        return result;
    // Entries follow the disc's tracks from its first, data tracks included.
    const size_t index = static_cast<size_t>(number - disc.tracks.front().number);
    bool held = false;
    for (const accuraterip_chunk& chunk : response.chunks) {
        if (index >= chunk.entries.size() || chunk.entries[index].confidence == 0)
            continue;
        const accuraterip_entry& entry = chunk.entries[index];
        held = true;
        const int version = entry.crc == v2 ? 2 : entry.crc == v1 ? 1 : 0;
        if (version != 0 && (entry.confidence > result.confidence ||
                             (entry.confidence == result.confidence && version > result.version))) {
            result.verdict = accuraterip_verdict::accurate;
            result.confidence = entry.confidence;
            result.version = version;
        }
    }
    if (held && result.verdict != accuraterip_verdict::accurate)
        result.verdict = accuraterip_verdict::inaccurate;
    return result;
}

const char* accuraterip_verdict_word(accuraterip_verdict verdict)
{
    switch (verdict) {
    case accuraterip_verdict::accurate:
        return "accurate";
    case accuraterip_verdict::inaccurate:
        return "inaccurate";
    case accuraterip_verdict::unchecked:
        break;
    }
    return "unchecked";
}
