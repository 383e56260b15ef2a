#include "cdaconv/disc/track_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cdaconv/os/os.h"

namespace {

std::string two_digits(int number)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// A field's text, or the template's own, with what a file system refuses in
// a name made '_': every character Windows forbids and the controls.
std::string name_safe(const std::string& value)
{
    std::string out = value;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    return out;
}

// CON, NUL, COM1 ...: names Windows keeps for its devices, with or
// without an extension behind them.
bool reserved_on_windows(const std::string& stem)
{
    // Only the part before the first dot counts, without trailing spaces and in upper case: "con
    // .live" is reduced to "CON" and is refused.
    std::string base = stem.substr(0, stem.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

std::string name_stem(const std::string& name_template, const disc_layout& disc, int number)
{
    if (name_template.empty())
        return "Track" + two_digits(number);
    const disc_track* track = disc.track(number);
    const std::string title = track != nullptr ? track->title : "";
    const std::string performer = track != nullptr && !track->performer.empty() ? track->performer : disc.performer;
    std::string stem;
    for (size_t i = 0; i < name_template.size(); ++i) {
        if (name_template[i] != '%' || i + 1 == name_template.size()) {
            stem += name_safe(std::string(1, name_template[i]));
            continue;
        }
        switch (name_template[++i]) {
        case 'n': stem += two_digits(number); break;
        case 't': stem += name_safe(title); break;
        case 'a': stem += name_safe(performer); break;
        case 'A': stem += name_safe(disc.title); break;
        case '%': stem += '%'; break;
        default: stem += name_template.substr(i - 1, 2); break;
        }
    }
    if (!stem.empty() && (stem.back() == '.' || stem.back() == ' '))
        stem.back() = '_';
    if (reserved_on_windows(stem))
        stem = "_";
    return stem.empty() ? "Track" + two_digits(number) : stem;
}

// The file name of `stem` with `suffix` and the extension, its stem
// shortened until it fits the system's limit.
std::string fitted_name(const std::string& stem, const std::string& suffix, const std::string& extension)
{
    return os_name_shortened(stem + suffix + "." + extension, suffix.size() + 1 + extension.size(), os_name_max);
}

}  // namespace

std::string track_file_name(const std::string& name_template, const disc_layout& disc,
                            const std::vector<int>& numbers, int number, const std::string& extension)
{
    // The names of the tracks before it decide its own: each name, its own
    // or one with a suffix, is checked against every name already taken
    // (folded, as a folder that ignores case compares them), so no two
    // tracks share a file.
    std::vector<std::string> taken;
    const auto is_taken = [&](const std::string& name) {
        return std::find(taken.begin(), taken.end(), os_name_folded(name)) != taken.end();
    };
    for (int n : numbers) {
        const std::string stem = name_stem(name_template, disc, n);
        std::string name = fitted_name(stem, "", extension);
        for (int k = 1; is_taken(name); ++k)
            name = fitted_name(stem, " (Track" + two_digits(n) + (k == 1 ? "" : " " + std::to_string(k)) + ")",
                               extension);
        if (n == number)
            return name;
        taken.push_back(os_name_folded(name));
    }
    return fitted_name(name_stem(name_template, disc, number), "", extension);
}
