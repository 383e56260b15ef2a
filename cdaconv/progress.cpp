/*
 * Draws a one-line progress bar on stderr and formats clock times. update works out the speed from
 * the bytes read since construction and derives the time left from it; drawn_ tells clear whether
 * there is a line to wipe, and update whether it may skip a redraw.
 */
#include "cdaconv/progress.h"

#include <algorithm>
#include <cstdio>

std::string cli_clock(double seconds, bool hundredths)
{
    // Written this way round so that NaN becomes 0 too.
    if (!(seconds > 0))
        seconds = 0;
    // The tiny addition offsets binary rounding before truncation: 0.29 * 100 comes out just under
    // 29 and would give 28.
    const int64_t centis = static_cast<int64_t>(seconds * 100.0 + 1e-6);
    const int64_t whole = centis / 100;
    char text[40];
    if (hundredths)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60),
                      static_cast<long long>(centis % 100));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    return text;
}

progress_meter::progress_meter(std::string label, int64_t total_bytes, bool show_bar)
    : label_(std::move(label)), total_(total_bytes), show_bar_(show_bar),
      start_(std::chrono::steady_clock::now()), last_draw_(start_)
{
}

progress_meter::~progress_meter()
{
    clear();
}

double progress_meter::speed(int64_t bytes_read) const
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // A multiple of CD playing speed; 0 before any time has passed.
    return elapsed > 0 ? static_cast<double>(bytes_read) / elapsed / cd_bytes_per_second : 0.0;
}

void progress_meter::update(int64_t bytes_read)
{
    if (!show_bar_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most ten times a second, but the first update, or one after clear, draws at once.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100))
        return;
    last_draw_ = now;
    const double fraction =
        total_ > 0 ? std::min(1.0, static_cast<double>(bytes_read) / static_cast<double>(total_)) : 0.0;
    const double x = speed(bytes_read);
    // x times the CD rate is bytes per second again; no speed or nothing left gives 0.
    const double left =
        x > 0 && total_ > bytes_read ? static_cast<double>(total_ - bytes_read) / (x * cd_bytes_per_second) : 0.0;
    constexpr int width = 30;
    const int filled = static_cast<int>(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%  %6.1fx  %s left ", label_.c_str(), bar,
                 static_cast<int>(fraction * 100), x, cli_clock(left).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void progress_meter::clear()
{
    if (!drawn_)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}
