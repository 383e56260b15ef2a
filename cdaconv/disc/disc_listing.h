// The table of contents of a disc as cdaconv lists it (--info D: and the
// rip log): each track's type, start and length in sectors and mm:ss.ff,
// whether it carries DTS, the lead-out and the disc's identifiers.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/drive/drive.h"
#include "cdaconv/text/text.h"

// The table, one line a track, then the lead-out, the identifiers and
// disc_text_lines.
std::string disc_table_text(const disc_layout& disc, const disc_ids& ids);

// What the disc says of itself beside its table (CD-Text, catalog number,
// ISRCs, pre-emphasis), a line a field that has a value; empty when none.
std::string disc_text_lines(const disc_layout& disc);

// The same as members of a JSON object: "tracks", "lead_out", the ids.
void disc_json_members(json_writer& out, const disc_layout& disc, const disc_ids& ids);
