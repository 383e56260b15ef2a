// cdaconv's command line: the options read into one record, and the table
// of every option, which also prints the usage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cdaconv/output/output.h"
#include "cdaconv/reading/reading.h"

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

// The settings the environment gives where the command line gives none:
// the read offset from CDA_READ_OFFSET. Returns an empty string, or what is
// wrong with them.
std::string cli_read_environment(cli_options* out);

// A read offset, "667", "+667" or "-1164", within -5880 ... 5880.
bool cli_parse_offset(const char* text, int32_t* out);

// The container that an output path asks for, by its extension; empty when
// none fits.
std::optional<audio_container> cli_container_for(const std::string& output);

// What the scan of the arguments gathers besides the options themselves:
// the operands and the verbs named.
struct cli_scan {
    std::vector<std::string> positional;
    bool info = false;
    bool all = false;
    bool find_offset = false;
};

// One option of the command line. `take` reads its value (null for an
// option without one, or past the end of the command line) into the record
// and answers an empty string, or what is wrong with the value.
struct cli_option {
    const char* name;    // "--format"
    const char* alias;   // another spelling ("-h"), or null
    const char* value;   // what it takes ("wav|flac"), null for none
    const char* help;    // its one line of description
    bool most_used;      // shown by --help; the manual lists every option
    std::string (*take)(const char* value, cli_scan& scan, cli_options* out);
};

// Every option cdaconv takes, in the order the manual gives them.
std::span<const cli_option> cli_option_table();

// The short usage: the forms of the command line, the most used options a
// line each, and where the whole list is.
void cli_print_usage(std::FILE* out);
