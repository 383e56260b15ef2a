#include "platform/image/cd_image_codes.h"

namespace {

bool codes_all(const std::string& s, const char* set)
{
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

bool codes_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool codes_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool cd_image_isrc_form(const std::string& isrc)
{
    if (isrc.size() != 12 || !codes_upper(isrc[0]) || !codes_upper(isrc[1]))
        return false;
    for (size_t i = 2; i < 5; ++i)
        if (!codes_upper(isrc[i]) && !codes_digit(isrc[i]))
            return false;
    for (size_t i = 5; i < 12; ++i)
        if (!codes_digit(isrc[i]))
            return false;
    return true;
}

void cd_image_check_codes(cd_image_disc& disc, const std::string& image)
{
    cd_disc_text& text = disc.text();
    std::string& catalog = text.catalog;
    if (codes_all(catalog, "0")) {
        catalog.clear();
    } else if (!catalog.empty() && (catalog.size() != 13 || !codes_all(catalog, "0123456789"))) {
        disc.add_note("warning: " + image + ": CATALOG \"" + catalog + "\" is not 13 digits; it is left out");
        catalog.clear();
    }
    for (size_t t = 0; t < text.tracks.size(); ++t) {
        std::string& isrc = text.tracks[t].isrc;
        if (codes_all(isrc, "0")) {
            isrc.clear();
        } else if (!isrc.empty() && !cd_image_isrc_form(isrc)) {
            disc.add_note("warning: " + image + ": track " + std::to_string(disc.first_track + int(t)) +
                          "'s ISRC \"" + isrc + "\" is not of the form CCXXXYYNNNNN; it is left out");
            isrc.clear();
        }
    }
}
