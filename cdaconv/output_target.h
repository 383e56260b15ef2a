// One output of cdaconv. A file is written under a temporary name in its
// target folder and renamed into place only by commit(), so an interrupted
// or failed conversion leaves neither a half-written file nor a temporary.
// "-" writes raw PCM to standard output.
#pragma once

#include <memory>
#include <string>

#include "cdaconv/audio_output.h"

// A name in the target's folder that no file has: ".Track01.wav.1a2b3c.part".
std::string output_temporary_name(const std::string& target);

class output_target {
public:
    output_target(std::string path, audio_container kind, bool overwrite);
    ~output_target();  // removes the temporary file unless committed

    output_target(const output_target&) = delete;
    output_target& operator=(const output_target&) = delete;

    const std::string& path() const { return path_; }

    // Whether the output may be written: not an existing file without -y.
    // Returns an empty string or what stands in the way.
    std::string check() const;

    bool is_open() const { return out_ != nullptr; }
    // Creates the temporary file for `format`.
    bool open(const audio_format& format, std::string& error);
    bool write(const int16_t* samples, size_t frames, std::string& error);
    // Adds a tag to the file's comments (FLAC; other containers have none).
    void tag(const std::string& name, const std::string& value) { out_->tag(name, value); }
    // Completes the file and moves it into place.
    bool commit(std::string& error);

private:
    std::string path_;
    std::string temporary_;
    audio_container kind_;
    bool overwrite_;
    std::unique_ptr<audio_output> out_;
};
