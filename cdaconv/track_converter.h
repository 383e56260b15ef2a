// Converting one track through the framework, as a converter does: open the
// track file with the registered input formats, pick the decoder by the
// stream's codec id, read packets (seeking first if asked), decode them and
// write the samples out.
#pragma once

#include <optional>
#include <string>

#include "cdaconv/audio_output.h"
#include "cdaconv/disc_layout.h"
#include "cdaconv/track_checksums.h"

// What a converted track gave, for the summary line and the rip log.
struct track_report {
    int64_t frames = 0;            // sample frames written
    audio_format format;
    double speed = 0;              // read speed, a multiple of CD speed
    // Of the whole track's packets as read; of the samples written for a
    // cut (-ss/-t), whose AccurateRip sums mean nothing.
    track_checksum_values checksums;
    bool whole_track = false;
    bool accuraterip = false;      // whole track of a known disc's audio session
};

struct track_request {
    std::string track;   // D:\Track01.cda
    std::string output;  // file or "-"
    audio_container container = audio_container::wav;
    std::optional<double> start;   // seconds
    std::optional<double> length;  // seconds
    bool copy = false;       // packets unchanged, no decoder
    bool overwrite = false;
    bool show_bar = false;   // progress bar on standard error
    bool summary = true;     // one line when done
    const disc_layout* disc = nullptr;  // the disc, when already read
    track_report* report = nullptr;     // filled in when the track is written
};

enum class track_outcome {
    done,        // read to its end (or to -t) and written
    not_opened,  // the track could not be opened; nothing written
    failed,      // opened, but reading, decoding or writing failed; nothing written
};

// "CRC32 1A2B3C4D, AccurateRip v1 ... v2 ...", as far as the report has them.
std::string track_checksum_text(const track_report& report);

// Converts one track. On failure `message` is the one line that says what
// failed (without the program's name).
track_outcome convert_track(const track_request& request, std::string& message);

// Prints what the track holds to standard output, as text or one JSON
// object, with the checksums of its packets (read through, not decoded).
// Returns false with `message` when it cannot be opened or read.
bool describe_track(const std::string& track, bool json, std::string& message);

// Prints the disc in `drive` ("D:"): its tracks, lead-out and identifiers.
bool describe_disc(const std::string& drive, bool json, std::string& message);
