// The table of contents of a disc as cdaconv lists it (--info D: and the
// rip log): each track's type, start and length in sectors and mm:ss.ff,
// whether it carries DTS, the lead-out and the disc's identifiers.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/drive/drive.h"

enum class listing_content { data, pcm, dts, unreadable };

// What each track of the disc in `drive` holds: data, or for an audio track
// what the input plug-in declares when the framework opens it.
std::vector<listing_content> disc_track_contents(const std::string& drive, const disc_layout& disc);

// The table, one line a track, then the lead-out and the identifiers.
std::string disc_table_text(const disc_layout& disc, const std::vector<listing_content>& content,
                            const disc_ids& ids);
