#include "cdaconv/convert/progress.h"

#include <algorithm>
#include <cstdio>

#include "cdaconv/text/text.h"

progress_meter::progress_meter(std::string label, int64_t total_bytes, bool show_bar)
    : label_(std::move(label)), total_(total_bytes), show_bar_(show_bar),
      start_(std::chrono::steady_clock::now()), last_draw_(start_)
{
}

progress_meter::~progress_meter()
{
    clear_line();
}

double progress_meter::speed(int64_t bytes_read) const
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return elapsed > 0 ? static_cast<double>(bytes_read) / elapsed / cd_bytes_per_second : 0.0;
}

void progress_meter::update(int64_t bytes_read)
{
    if (!show_bar_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100))
        return;
    last_draw_ = now;
    const double fraction =
        total_ > 0 ? std::min(1.0, static_cast<double>(bytes_read) / static_cast<double>(total_)) : 0.0;
    const double x = speed(bytes_read);
    const double left =
        x > 0 && total_ > bytes_read ? static_cast<double>(total_ - bytes_read) / (x * cd_bytes_per_second) : 0.0;
    constexpr int width = 30;
    const int filled = static_cast<int>(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%  %6.1fx  %s left ", label_.c_str(), bar,
                 static_cast<int>(fraction * 100), x, text_clock(left).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void progress_meter::clear_line()
{
    if (!drawn_)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}
