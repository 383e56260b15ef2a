// The whole disc: cdaconv --info D: lists it, --all rips every track of it
// into a folder with the rip log beside the tracks.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/cli/cli.h"

// Prints the disc (the run's reading of its drive): its tracks, lead-out
// and identifiers. False with `message` when the drive gave no disc.
bool describe_disc(const disc_layout& disc, bool json, std::string& message);

// --all: every track file the drive shows, in disc order, into the folder of
// `options`; a track that fails is reported and the next one ripped. `disc`
// is the run's reading of the drive; its image's notes go into the rip log.
// Returns the exit status.
int rip_all(const cli_options& options, const disc_layout& disc);

// --find-offset: the read offsets, in -2940 ... 2940, at which the disc's
// first three audio tracks of 10 s or more match the AccurateRip file of
// `options`, one line each on standard output, the most likely first.
// Returns the exit status (1 with one line when none matches).
int find_offset(const cli_options& options, const disc_layout& disc);

// One track into the options' output, checked against the AccurateRip file
// when the options name one. Returns the exit status (3: inaccurate).
int rip_one_track(const cli_options& options, const track_path& track, const disc_layout* disc);

// --verify-log FILE: "log intact" (0) or "log was changed" (1) on standard
// output; a file that cannot be read is a failure line.
int rip_log_verify(const std::string& path);
