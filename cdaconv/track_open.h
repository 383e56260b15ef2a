// Opening a track file through the framework, and saying in words why an
// open failed.
#pragma once

#include <cstdint>
#include <string>

#include "framework/framework_host.h"

// Owns an opened input.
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
    // with a message that names what is missing.
    bool open(const std::string& path, std::string& message);

    AVFormatContext* format() const { return format_; }
    AVStream* stream() const { return format_->streams[0]; }

private:
    AVFormatContext* format_ = nullptr;
};

// What a read of `path` refused at sector `refused` of the track, `at`
// (h:mm:ss.cc) in the track, means: that the disc image ends inside the
// track, where the drive shows it, else "read refused at ...".
std::string track_read_refusal(const std::string& path, int64_t refused, const std::string& at);

// "X:\TrackNN.cda" for a drive "X:".
std::string track_file_path(const std::string& drive, int number);
