// The whole disc: cdaconv --info D: lists it, --all rips every track of it
// into a folder with the rip log beside the tracks.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/cli/cli.h"

// Prints the disc in `drive` ("D:"): its tracks, lead-out and identifiers.
bool describe_disc(const std::string& drive, bool json, std::string& message);

// --all: every track file the drive shows, in disc order, into the folder of
// `options`; a track that fails is reported and the next one ripped. The
// notes of the drive's image go into the rip log. Returns the exit status.
int rip_all(const cli_options& options, const std::vector<std::string>& notes);
