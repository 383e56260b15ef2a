// The whole disc: cdaconv --info D: lists it, --all rips every track of it
// into a folder with the rip log beside the tracks.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/convert/convert.h"
#include "cdaconv/disc/rip_record.h"
#include "cdaconv/drive/drive.h"
#include "cdaconv/reading/reading.h"

// What a rip of the whole disc is asked to do: where its files go, how they
// are named, what they are checked against and how each track is converted.
struct disc_rip_request {
    std::string folder;         // OUTDIR
    std::string name_template;  // the files' names (empty: TrackNN)
    std::string accuraterip;    // the database's file for the disc; empty: none
    bool json = false;          // the outcome as JSON on standard output
    bool quiet = false;         // no verdict or summary lines
    // How every track is converted: container, cut, reading, tags, the
    // progress bar. Its track and output are each track's own.
    track_request track;
};

// Prints the disc (the run's reading of its drive): its tracks, lead-out
// and identifiers. False with `error` when the drive gave no disc.
bool describe_disc(const disc_layout& disc, bool json, std::string& error);

// --all: every track file the drive shows, in disc order, into the
// request's folder; a track that fails is reported and the next one ripped.
// `disc` is the run's reading of the drive; its image's notes go into the
// rip log. Returns the exit status.
int rip_all(const disc_rip_request& request, const disc_layout& disc);

// --find-offset: the read offsets, in -2940 ... 2940, at which the disc's
// first three audio tracks of 10 s or more match the AccurateRip database's
// file `accuraterip`, one line each on standard output, the most likely
// first; a refused sector is read again `retries` times. Returns the exit
// status (1 with one line when none matches).
int find_offset(const std::string& accuraterip, int retries, const disc_layout& disc);

// --verify-log FILE: "log intact" (0) or "log was changed" (1) on standard
// output; a file that cannot be read is a failure line.
int rip_log_verify(const std::string& path);
