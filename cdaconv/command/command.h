// cdaconv's commands, one a verb: each turns the parsed command line into
// the request its library takes, runs it and gives the exit status.
#pragma once

#include <string>

#include "cdaconv/cli/cli.h"
#include "cdaconv/convert/convert.h"
#include "cdaconv/drive/drive.h"

// The run's set-up: the drives the command line maps (--drive, -d) set for
// the framework, and the plug-in loaded. False with `error` on failure.
bool command_load_framework(const cli_options& options, std::string& error);

// The run's one reading of its drive: the drive of `track`, or the one
// --info and --all name, into `disc`. Null when the path names no drive.
// Its notes go to standard error; its table of contents serves the
// framework's track files.
const disc_layout* command_read_disc(const cli_options& options, const track_path& track, disc_layout& disc);

// How a track is converted, as the options ask: container, cut, reading,
// tags, what is said. The track and its output are the caller's to fill in.
track_request command_track_request(const cli_options& options);

// The exit status of a command that printed on standard output: a failure
// line for `ok` false, or when standard output could not be written.
int command_printed(bool ok, const std::string& message);

// TRACK OUTPUT: one track converted, checked against --accuraterip's file.
int command_convert(const cli_options& options, const track_path& track, const disc_layout* disc);
// --info TRACK: what the track holds and its checksums.
int command_track_info(const cli_options& options, const track_path& track, const disc_layout* disc);
// --info DRIVE:: the disc's table of contents and identifiers.
int command_disc_info(const cli_options& options, const disc_layout& disc);
// --all DRIVE: OUTDIR: every track, with the rip log.
int command_rip_disc(const cli_options& options, const disc_layout& disc);
// --find-offset --accuraterip FILE DRIVE:: the drive's read offset.
int command_find_offset(const cli_options& options, const disc_layout& disc);
// --verify-log FILE: whether a rip log is as cdaconv wrote it.
int command_verify_log(const cli_options& options);
