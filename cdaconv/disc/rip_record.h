// The outcome of a rip as data: the drive and how it read, each track's
// file, checksums and verdict, and the disc's verdict. The rip log, the
// JSON report and the exit status are formattings of this one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdaconv/accuraterip/accuraterip.h"
#include "cdaconv/convert/convert.h"
#include "cdaconv/drive/drive.h"
#include "cdaconv/reading/reading.h"

// How the drive was read.
struct rip_mode {
    int retries = 0;    // a refused sector's retries
    bool test = false;  // test and copy: every track read twice
    std::string cache;  // how a re-read gets past the drive's audio cache
};

struct rip_track {
    int number = 0;
    std::string track;  // "D:\Track01.cda"
    std::string file;
    bool written = false;
    std::string error;  // when not written
    // When written: its checksums and how it was read (the test pass's
    // CRC32, retries, suspicious positions).
    track_report report;
    accuraterip_result accuraterip;
};

struct rip_record {
    std::string drive;   // "D:"
    std::string source;  // the device or image the drive reads from, where named
    bool source_is_image = false;
    std::string date;    // "2026-12-25 05:23:05 UTC"
    const disc_layout* disc = nullptr;  // the run's reading of the drive
    // The read offset in sample frames; none where the user set none for a
    // drive (a disc image is what the drive gave: 0).
    std::optional<int> offset;
    rip_mode mode;
    std::string accuraterip_file;  // the database's response given; empty: none
    size_t planned = 0;            // tracks to rip
    std::vector<rip_track> tracks;
    std::vector<std::string> warnings;
    // Files beside the tracks that could not be written (the cue sheet).
    int other_failures = 0;

    int written() const;
    int failed() const;
    // Written tracks by their verdict.
    int count(accuraterip_verdict verdict) const;
    std::vector<int> inaccurate_tracks() const;
    bool interrupted() const { return tracks.size() < planned; }

    // "All tracks accurately ripped", "2 tracks inaccurate, 1 track not
    // verified", ...
    std::string verdict() const;
    // 1 when a track or a file beside them failed, else 3 when a written
    // track is inaccurate, else 0.
    int exit_status() const;
};

// The record of a rip from drive `disc` as the command line asks for it;
// `image`: the drive reads a disc image, which holds what a drive gave (its
// offset 0 when none is set).
rip_record rip_record_for(const disc_layout& disc, const std::string& accuraterip_file,
                          const read_settings& reading, bool image);

// A track's place in the record once its conversion ended, its AccurateRip
// verdict taken from `response` (null: no file given).
rip_track rip_track_of(const track_request& request, bool written, const std::string& error,
                       const track_report& report, const accuraterip_response* response);

// Prints a written track's AccurateRip verdict on standard error.
void rip_print_verdict(const rip_track& track);

// The drive as the log names it: "vendor product revision", the image's
// path, or "unknown (no inquiry data)".
std::string rip_drive_text(const rip_record& record);
// "+6", "0" or "not set".
// A suspicious position of a track as "h:mm:ss.cc" in the track.
std::string rip_position_time(const track_report& report, int32_t sector);
std::string rip_offset_text(const rip_record& record);

// The JSON report of --all --json.
std::string rip_json_text(const rip_record& record);

// The database's response for the run's disc, checked against it before
// any track is read. False with the one line that says why not.
bool rip_load_accuraterip(const std::string& file, const disc_layout& disc, accuraterip_response& response,
                          std::string& error);
