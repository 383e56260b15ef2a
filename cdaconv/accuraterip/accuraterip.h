// The AccurateRip database's answer for a disc, as the user's response file
// (dBAR-nnn-aaaaaaaa-bbbbbbbb-ffffffff.bin) holds it: read (the checksum
// library parses its chunks), checked against the disc's ids before
// anything is read, then each ripped track's v1 and v2 sums against every
// pressing's entry for it. The database itself is never contacted;
// accuraterip_source is where a fetch would plug in beside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/drive/drive.h"

// The chunks of the file (one a pressing), parsed by the checksum
// library's accuraterip_parse.
struct accuraterip_response {
    std::vector<accuraterip_chunk> chunks;
};

// Where the response for a disc comes from. The file the user names is the
// one source today; a fetch from the database would be another.
class accuraterip_source {
public:
    virtual ~accuraterip_source() = default;
    // The response for the disc of `ids`. False with the one-line reason.
    virtual bool fetch(const disc_ids& ids, accuraterip_response& out, std::string& error) = 0;
};

// The response file at the UTF-8 `path`.
std::unique_ptr<accuraterip_source> accuraterip_file_source(const std::string& path);

// Empty when every chunk of `response` was filed under the disc's ids; else
// the line that names both: "the AccurateRip file is for disc 010-... , the
// disc is 011-...".
std::string accuraterip_disc_mismatch(const accuraterip_response& response, const disc_ids& ids);

enum class accuraterip_verdict { unchecked, accurate, inaccurate };

struct accuraterip_result {
    accuraterip_verdict verdict = accuraterip_verdict::unchecked;
    int confidence = 0;  // the highest of the matching entries (accurate)
    int version = 0;     // 1 or 2: the sum that matched it (accurate)
};

// Track `number` of `disc`, with sums `v1` and `v2`, against every chunk:
// accurate when an entry of confidence above 0 holds either sum; inaccurate
// when the response holds such entries for the track but none matches;
// unchecked when it holds none (no entry, or only entries of confidence 0).
accuraterip_result accuraterip_check(const accuraterip_response& response, const disc_layout& disc, int number,
                                     uint32_t v1, uint32_t v2);

// "accurate", "inaccurate", "unchecked".
const char* accuraterip_verdict_word(accuraterip_verdict verdict);
