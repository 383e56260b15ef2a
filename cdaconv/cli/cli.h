// cdaconv's command line: the options, the usage text, the request they
// make for a track, and the failure line with its exit status.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cdaconv/convert/convert.h"
#include "cdaconv/output/output.h"

enum class cli_mode { convert, info, disc_info, all, find_offset, verify_log, help, version };

struct cli_drive_mapping {
    char letter = 0;   // upper case
    std::string path;  // device or disc image
};

struct cli_options {
    cli_mode mode = cli_mode::convert;
    std::string track;                 // track file; for --all the drive, "D:"
    std::string output;                // file, "-" or (--all) a folder
    audio_container container = audio_container::wav;
    std::optional<double> start;       // -ss, seconds
    std::optional<double> length;      // -t, seconds
    std::optional<audio_container> format;  // --format
    bool json = false;
    bool copy = false;
    bool quiet = false;
    bool overwrite = false;
    bool deemphasis = false;           // --deemphasis
    std::vector<cli_drive_mapping> drives;
    std::vector<std::pair<std::string, std::string>> tags;  // --tag KEY=VALUE, in order
    std::string name_template;         // --name: the files of --all (empty: TrackNN)
    std::string device;                // -d: the drive itself (a device, D:, or a disc image)
    std::string plugin;                // empty: cda.plg beside the program
    std::string accuraterip;           // --accuraterip: the database's file for the disc
    read_settings reading;             // --offset (or CDA_READ_OFFSET), --retries, --test
    std::string log;                   // --verify-log's file
};

// Reads argv into *out. Returns an empty string, or what is wrong with the
// command line.
std::string cli_parse_options(int argc, const char* const* argv, cli_options* out);

// A read offset, "667", "+667" or "-1164", within -5880 ... 5880.
bool cli_parse_offset(const char* text, int32_t* out);

// The container that an output path asks for, by its extension; empty when
// none fits.
std::optional<audio_container> cli_container_for(const std::string& output);

extern const char cli_usage_text[];

inline constexpr int cli_exit_ok = 0;
inline constexpr int cli_exit_failure = 1;
inline constexpr int cli_exit_usage = 2;
// Every track written, but AccurateRip's database holds other sums for one.
inline constexpr int cli_exit_inaccurate = 3;

// Prints "cdaconv: MESSAGE" on standard error. Returns the exit status: 128
// plus the signal's number for an interrupted run, as shells expect, else 1.
int cli_fail(const std::string& message);

// The request for converting `track` to `output` with the options' settings.
track_request cli_track_request(const cli_options& options, track_path track, std::string output);
