#include "platform/image/cd_image_codes.h"

#include "platform/cd_disc_codes.h"

void cd_image_check_codes(cd_image_disc& disc, const std::string& image)
{
    cd_disc_text& text = disc.text();
    std::string& catalog = text.catalog;
    if (cd_code_none(catalog)) {
        catalog.clear();
    } else if (!catalog.empty() && !cd_catalog_form(catalog)) {
        disc.add_note("warning: " + image + ": CATALOG \"" + catalog + "\" is not 13 digits; it is left out");
        catalog.clear();
    }
    for (size_t t = 0; t < text.tracks.size(); ++t) {
        std::string& isrc = text.tracks[t].isrc;
        if (cd_code_none(isrc)) {
            isrc.clear();
        } else if (!isrc.empty() && !cd_isrc_form(isrc)) {
            disc.add_note("warning: " + image + ": track " + std::to_string(disc.first_track + int(t)) +
                          "'s ISRC \"" + isrc + "\" is not of the form CCXXXYYNNNNN; it is left out");
            isrc.clear();
        }
    }
}
