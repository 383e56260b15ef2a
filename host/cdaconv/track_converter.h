// Converting one track through the framework, as a converter does: open the
// track file with the registered input formats, pick the decoder by the
// stream's codec id, read packets (seeking first if asked), decode them and
// write the samples out.
#pragma once

#include <optional>
#include <string>

#include "host/cdaconv/audio_output.h"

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
};

enum class track_outcome {
    done,        // read to its end (or to -t) and written
    not_opened,  // the track could not be opened; nothing written
    failed,      // opened, but reading, decoding or writing failed; nothing written
};

// Converts one track. On failure `message` is the one line that says what
// failed (without the program's name).
track_outcome convert_track(const track_request& request, std::string& message);

// Prints what the track holds to standard output, without converting it.
// Returns false with `message` when it cannot be opened.
bool describe_track(const std::string& track, std::string& message);
