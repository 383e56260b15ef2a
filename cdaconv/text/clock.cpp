#include "cdaconv/text/text.h"

#include <cstdint>
#include <cstdio>

std::string text_clock(double seconds, bool hundredths)
{
    if (!(seconds > 0))
        seconds = 0;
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

std::string text_msf(int32_t sectors, char separator)
{
    // 75 sectors a second, as a CD's minutes, seconds and frames count them.
    const uint32_t n = sectors < 0 ? 0u : static_cast<uint32_t>(sectors);
    char text[24];
    std::snprintf(text, sizeof text, "%02u:%02u%c%02u", static_cast<unsigned>(n / 75 / 60),
                  static_cast<unsigned>(n / 75 % 60), separator, static_cast<unsigned>(n % 75));
    return text;
}
