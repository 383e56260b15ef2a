// The disc in a drive, as cdaconv sees it through the platform's drive
// interface: its table of contents, and the causes of a refusal in words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/cd_toc.h"

// Reads the table of contents of the disc in drive `letter` (upper case).
// False with the one-line cause: why the drive does not open, or that it
// holds no disc.
bool drive_read_toc(char letter, cd_toc& toc, std::string& cause);

// What the disc image in drive `letter` says about how it is read (a data
// file found under another name, a damaged part left out), one line each.
std::vector<std::string> drive_image_notes(char letter);

// "tracks 1-3" or "track 3": the track numbers the table of contents names.
std::string drive_track_range(const cd_toc& toc);

// The data tracks of the disc, in disc order.
std::vector<int> drive_data_tracks(const cd_toc& toc);

// Why track `number` of the disc in drive `letter` cannot be served, from the
// table of contents; empty when the table shows no cause.
std::string drive_track_refusal(const cd_toc& toc, char letter, int number);

// Where the disc image in drive `letter` ends inside track `number`, in
// sectors from the track's start, after a read of the track was refused at
// sector `refused` (from the track's start): the table of contents has its
// lead-out inside the track, or the image holds no data for a sector of the
// refused read (a data file shorter than its cue sheet). None when the
// refusal is something else.
std::optional<int64_t> drive_image_end(char letter, const cd_toc& toc, int number, int64_t refused);
