// The values of options and the names of drives and outputs, from text.
#include "cdaconv/cli/cli_parser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/cd_track_path.h"

namespace {

// Digits, then a full stop and digits or nothing, to the end of `text`.
bool cli_is_decimal(const char* text)
{
    const char* rest = text + std::strspn(text, "0123456789");
    if (*rest == '.')
        rest += 1 + std::strspn(rest + 1, "0123456789");
    return *rest == '\0';
}

}  // namespace

bool cli_parse_seconds(const char* text, double* out)
{
    double total = 0;
    int fields = 0;
    for (const char* p = text;; ++fields) {
        const bool last = std::strchr(p, ':') == nullptr;
        if ((!std::isdigit(static_cast<unsigned char>(*p)) && !(last && *p == '.')) || fields > 2)
            return false;
        // The last field is decimal digits with one full stop at most:
        // strtod would take 1e3 and 0x10 as well.
        if (last && !cli_is_decimal(p))
            return false;
        char* end = nullptr;
        const double value = last ? std::strtod(p, &end) : static_cast<double>(std::strtoul(p, &end, 10));
        if (end == p || !std::isfinite(value) || (fields > 0 && value >= 60))
            return false;
        total = total * 60 + value;
        if (last) {
            if (*end != '\0')
                return false;
            break;
        }
        if (*end != ':')
            return false;
        p = end + 1;
    }
    if (total > 1e6)
        return false;
    *out = total;
    return true;
}

bool cli_parse_offset(const char* text, int32_t* out)
{
    const char* digits = text + (*text == '+' || *text == '-');
    if (!std::isdigit(static_cast<unsigned char>(*digits)) || std::strspn(digits, "0123456789") != std::strlen(digits) ||
        std::strlen(digits) > 5)
        return false;
    const long value = std::strtol(text, nullptr, 10);
    if (value < -read_offset_limit || value > read_offset_limit)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool cli_parse_drive(const std::string& text, cli_drive_mapping* out)
{
    const char letter = cd_path_drive_letter(text.c_str());
    if (text.size() < 4 || letter == 0 || text[2] != '=')
        return false;
    out->letter = letter;
    out->path = text.substr(3);
    return true;
}

bool cli_is_drive(const std::string& text)
{
    return (text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) &&
           cd_path_drive_letter(text.c_str()) != 0;
}

void cli_drive_name(std::string& drive)
{
    drive.resize(2);
    drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
}

std::optional<audio_container> cli_container_for(const std::string& output)
{
    if (const audio_output_kind* kind = audio_output_kind_for_file(output))
        return kind->container;
    return std::nullopt;
}
