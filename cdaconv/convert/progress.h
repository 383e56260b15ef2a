// Progress of one track on standard error: a bar that redraws itself on a
// terminal (percent, speed as a multiple of CD speed, time left), nothing
// while it runs elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/cd_geometry.h"

class progress_meter {
public:
    // `total_bytes` of CD-DA expected (0 when unknown).
    progress_meter(std::string label, int64_t total_bytes, bool show_bar);
    ~progress_meter();

    void update(int64_t bytes_read);
    // Bytes read a second, as a multiple of CD speed (cd_bytes_per_second).
    double speed(int64_t bytes_read) const;
    // Clears the bar, so that a message can take its line.
    void clear_line();

private:
    std::string label_;
    int64_t total_;
    bool show_bar_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};
