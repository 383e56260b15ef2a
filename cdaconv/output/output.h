// Where cdaconv puts decoded audio: a WAV or FLAC file, or raw interleaved
// 16-bit PCM on standard output, each file written under a temporary name
// and moved into place when finished.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "cdaconv/os/handoff.h"
#include "cdaconv/os/os.h"
#include "platform/cd_geometry.h"

// One file per container (audio_output_wav.cpp, audio_output_flac.cpp,
// audio_output_raw.cpp), the same on every system, and one row for each in
// the table of outputs (output_formats.cpp).

enum class audio_container { wav, flac, raw };

// Raw CD-DA unless the decoder says otherwise.
struct audio_format {
    int channels = 2;
    int sample_rate = static_cast<int>(cd_sample_rate);
    uint64_t channel_layout = 0;  // CH_* speaker mask; 0 when unknown
};

class audio_output {
public:
    virtual ~audio_output() = default;
    // Appends `frames` sample frames of interleaved native-endian 16-bit
    // samples. Returns false with a message when the file cannot take them.
    // An output may write them after the call returns (write_behind.h): the
    // caller leaves them untouched until the next write, drain or finish
    // returns, and frees them only after one of these.
    virtual bool write(const int16_t* samples, size_t frames, std::string& error) = 0;
    // Waits until the samples of the last write are out of the caller's
    // memory; a failure is still told by the next write or finish.
    virtual void drain() {}
    // A tag for the file's comments, where the container has them.
    virtual void tag(const std::string& name, const std::string& value)
    {
        (void)name;
        (void)value;
    }
    // Completes the file (headers, flush, tags) and closes it.
    virtual bool finish(std::string& error) = 0;
};

using audio_output_factory = std::unique_ptr<audio_output> (*)(const char* path, const audio_format& format,
                                                                std::string& error);

// A row of the table of outputs.
struct audio_output_kind {
    audio_container container;
    const char* name;       // as --format names it; null when it names none
    const char* extension;  // of its files, without the dot; null when none
    audio_output_factory create;
    size_t header_bytes;    // before the first sample, in one or two channels
    bool writes_behind;     // its writes may go on a thread of their own
    bool completes_behind;  // completing it takes long: done behind the next track
};

// The row of `kind`.
const audio_output_kind& audio_output_kind_of(audio_container kind);

// The row --format NAME picks, or null.
const audio_output_kind* audio_output_kind_named(std::string_view name);

// The row the extension of the file name `output` picks (any case), or
// null; "-" is raw PCM on standard output.
const audio_output_kind* audio_output_kind_for_file(std::string_view output);

// Creates the file `path` (null: standard output) holding `format`. Returns
// null with a message in `error` when it cannot.
std::unique_ptr<audio_output> audio_output_create(audio_container kind, const char* path,
                                                  const audio_format& format, std::string& error);

// The WAVE_FORMAT_EXTENSIBLE channel mask for `format`: its layout when that
// names exactly `channels` speakers, else 0 (no mask).
inline uint32_t audio_channel_mask(const audio_format& format)
{
    const uint64_t layout = format.channel_layout;
    if (layout == 0 || layout > 0xFFFFFFFFu || __builtin_popcountll(layout) != format.channels)
        return 0;
    return static_cast<uint32_t>(layout);
}

// One output of cdaconv. A file is written under a temporary name in its
// target folder and renamed into place only by commit(), so an interrupted
// or failed conversion leaves neither a half-written file nor a temporary.
// "-" writes raw PCM to standard output.

// A name in the target's folder that no file has, holding this process's
// id: ".Track01.wav.4242.1a2b3c4d.part", the target's name cut short at a
// character where the whole would pass the system's limit (os_name_max).
std::string output_temporary_name(const std::string& target);

// The name libFLAC rewrites the temporary `temporary` through, when a
// file's metadata outgrows its padding.
std::string output_rewrite_name(const std::string& temporary);

// Writes a small text file (the rip log, the cue sheet) whole under a
// temporary name and moves it into place, replacing a file of that name only
// with `overwrite`. On failure nothing is left and `error` says why, naming
// the file.
bool output_write_text_file(const std::string& path, const std::string& text, bool overwrite,
                            std::string& error);

// Removes from `folder` the temporary files of our naming (and libFLAC's
// rewrites of them, "....part.metadata_edit") left by a run that was killed:
// those no writer holds its lock on (os_file_lock), whose process is not
// running here either. Never one a running cdaconv writes, in this PID
// namespace or another.
void output_remove_stale_temporaries(const std::string& folder);

// Whether a file can be created in `folder` (tried with a temporary file,
// removed again): empty, or the system's reason ("Permission denied").
std::string output_folder_problem(const std::string& folder);

class output_target {
public:
    output_target(std::string path, audio_container kind, bool overwrite);
    ~output_target();  // removes the temporary file unless committed

    output_target(const output_target&) = delete;
    output_target& operator=(const output_target&) = delete;

    const std::string& path() const { return path_; }

    // Whether the output may be written: not an existing file or symbolic
    // link without -y, in a folder where a file can be made (whose stale
    // temporary files it removes). Returns an empty string or what stands in
    // the way.
    std::string check() const;

    bool is_open() const { return out_ != nullptr; }
    // Creates the temporary file for `format`.
    bool open(const audio_format& format, std::string& error);
    // As audio_output::write: the samples stay untouched until the next
    // write, drain or commit returns.
    bool write(const int16_t* samples, size_t frames, std::string& error);
    // Waits until the output has done with the samples of the last write.
    void drain()
    {
        if (out_ != nullptr)
            out_->drain();
    }
    // Adds a tag to the file's comments (FLAC; other containers have none).
    void tag(const std::string& name, const std::string& value) { out_->tag(name, value); }
    // Starts completing the file on a thread of its own, so the caller can
    // go on (to the next track); commit() waits for it. False when no
    // thread can be had: commit() then completes the file itself.
    bool finish_behind();
    bool finishing_behind() const { return behind_ != nullptr; }
    // Whether the file completed behind is done (commit() will not wait).
    bool finished_behind() const { return behind_ != nullptr && behind_->done_count() == 1; }
    // Completes the file and moves it into place.
    bool commit(std::string& error);

private:
    // Completes the file, its lock let go meanwhile (finish_locked's note).
    bool finish_locked(std::string& error);
    std::string path_;
    std::string temporary_;
    // Removes the temporary file on a second interrupt until committed.
    os_interrupt_cleanup cleanup_;
    // Held on the temporary file while it is written, so that another run
    // tells it from a stale one.
    os_file_lock lock_;
    audio_container kind_;
    bool overwrite_;
    std::unique_ptr<audio_output> out_;
    // The one job of completing the file, on a thread of its own.
    std::unique_ptr<handoff<int, 1>> behind_;
    bool behind_finished_ = false;
    std::string behind_error_;
};
