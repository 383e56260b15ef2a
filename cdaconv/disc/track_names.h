// The file names of --all: TrackNN, or what --name's template makes of the
// disc's text, each a name any file system takes and no two alike.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/drive/drive.h"

// The name (without folder) of track `number`'s file among the files of
// `numbers` (disc order; 0 the hidden track), with `extension` appended.
// %n is the two-digit track number, %t its title, %a its performer (the
// disc's where the track has none), %A the album, %% a percent sign. An
// empty template gives TrackNN.
std::string track_file_name(const std::string& name_template, const disc_layout& disc,
                            const std::vector<int>& numbers, int number, const std::string& extension);
