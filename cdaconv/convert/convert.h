// One track through the framework, as a converter takes it: open the track
// file, and fed by the track's reading (cdaconv/reading/) decode its
// packets, trim them to -ss/-t, sum them and write them out; or sum them
// for --info.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/drive/drive.h"
#include "cdaconv/output/output.h"
#include "cdaconv/reading/reading.h"
#include "framework/framework_host.h"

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
    // A DTS-CD track decoded: the checksums above are of the disc's bytes
    // (what AccurateRip holds), this is the CRC32 of the audio written.
    bool dts_decoded = false;
    uint32_t written_crc32 = 0;
    std::vector<std::string> warnings;  // shown on standard error, kept for the rip log
    bool deemphasised = false;     // its pre-emphasis removed (--deemphasis)
    read_record read;              // how it was read: offset, retries, suspicious positions, test pass
};

// A converted track whose file is completed behind the next track's
// reading (--all to FLAC): the encoders' last segments, the MD5 of the
// samples and the tags on a thread of their own. settle() waits for it,
// moves the file into place and prints the summary the conversion held
// back; false with the one-line message when the file could not be
// completed (and is gone).
struct track_behind {
    std::unique_ptr<output_target> target;
    std::string output;
    std::string summary;  // the lines for standard error once it is in place

    bool pending() const { return target != nullptr; }
    // Whether its file is complete, so settle() will not wait.
    bool ready() const { return target != nullptr && target->finished_behind(); }
    bool settle(std::string& error);
};

// What converting one track needs: the track, where its samples go and how
// it is read and cut. A plain record, filled in by the command.
struct track_request {
    track_path track;    // D:\Track01.cda, parsed once
    std::string output;  // file or "-"
    audio_container container = audio_container::wav;
    std::optional<double> start;   // seconds
    std::optional<double> length;  // seconds
    bool copy = false;       // packets unchanged, no decoder
    bool overwrite = false;
    bool show_bar = false;   // progress bar on standard error
    bool summary = true;     // one line when done
    read_settings reading;   // read offset, retries, test & copy
    bool deemphasis = false; // --deemphasis: tracks recorded with pre-emphasis are de-emphasised
    std::vector<std::pair<std::string, std::string>> tags;  // --tag KEY=VALUE, in order
    const disc_layout* disc = nullptr;  // the run's reading of the track's drive; null: the path names none
};

// How a track of --all overlaps the tracks beside it.
struct track_overlap {
    // Where the file is left to be completed behind the next track, when
    // its container takes long to complete (FLAC).
    track_behind* behind = nullptr;
    // The track before, still being completed: `settle_previous` is called
    // (the progress bar cleared first) as soon as its file is complete,
    // while this track is read, so its lines come when it is done.
    const track_behind* previous = nullptr;
    std::function<void()> settle_previous;
};

enum class track_outcome {
    done,        // read to its end (or to -t) and written
    not_opened,  // the track could not be opened; nothing written
    failed,      // opened, but reading, decoding or writing failed; nothing written
};

// "CRC32 1A2B3C4D, AccurateRip v1 ... v2 ...", as far as the report has them.
std::string track_checksum_text(const track_report& report);

// Converts one track as a converter does: opens the track file with the
// registered input formats, picks the decoder by the stream's codec id, reads
// packets (seeking first if asked), decodes them and writes the samples out.
// `report` is filled in when the track is written. On failure `error` is
// the one line that says what failed (without the program's name).
track_outcome convert_track(const track_request& request, track_report& report, std::string& error);
// The same for a track of --all, overlapped with the tracks beside it.
track_outcome convert_track(const track_request& request, const track_overlap& overlap, track_report& report,
                            std::string& error);

// Prints what the track holds to standard output, as text or one JSON
// object, with the checksums of its bytes, read as a conversion reads them
// (the same retries and read offset; no test pass), not decoded.
// Returns false with `error` when it cannot be opened or read.
// `disc` is the run's reading of its drive (null when the path names none).
bool describe_track(const track_path& track, const disc_layout* disc, bool json, const read_settings& reading,
                    std::string& error);

// Owns an opened input; saying in words why an open failed.
class opened_track {
public:
    opened_track() = default;
    ~opened_track()
    {
        if (format_ != nullptr)
            av_close_input_file(format_);
    }
    opened_track(const opened_track&) = delete;
    opened_track& operator=(const opened_track&) = delete;

    // Opens `path` with the registered formats; on failure returns false
    // with a message that names what is missing, from the run's reading of
    // the drive (`disc`, null when the path names none).
    bool open(const track_path& path, const disc_layout* disc, std::string& error);

    AVFormatContext* format() const { return format_; }
    AVStream* stream() const { return format_->streams[0]; }

private:
    AVFormatContext* format_ = nullptr;
};
