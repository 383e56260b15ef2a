// cdaconv's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cdaconv/audio_output.h"

enum class cli_mode { convert, info, disc_info, all, help, version };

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
    std::vector<cli_drive_mapping> drives;
    std::string plugin;                // empty: cda.plg beside the program
};

// Reads argv into *out. Returns an empty string, or what is wrong with the
// command line.
std::string cli_parse_options(int argc, const char* const* argv, cli_options* out);

// The container that an output path asks for, by its extension; empty when
// none fits.
std::optional<audio_container> cli_container_for(const std::string& output);

extern const char cli_usage_text[];
