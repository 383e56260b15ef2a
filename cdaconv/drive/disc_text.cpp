// What a disc says of itself (CD-Text, an image's titles, the catalog
// number, the ISRCs), taken into the disc model: every text cleaned for
// every output, and a code without its form left out with one warning.
#include "cdaconv/drive/drive.h"

#include "cdaconv/text/text.h"
#include "platform/cd_disc_codes.h"

namespace {

// `code` if it has its form; none (with a warning among the disc's notes)
// if it has not; none for all zeros.
std::string disc_code(disc_layout& disc, const std::string& code, bool (*form)(const std::string&),
                      const std::string& what, const char* expected)
{
    if (code.empty() || cd_code_none(code))
        return {};
    if (form(code))
        return code;
    disc.notes.push_back("warning: drive " + disc.drive() + " " + what + " \"" + text_clean(code) +
                         "\" is not " + expected + "; it is left out");
    return {};
}

}  // namespace

void disc_take_text(disc_layout& disc, const cd_disc_text& text)
{
    for (std::string& note : disc.notes)
        note = text_clean(note);
    disc.catalog = disc_code(disc, text.catalog, cd_catalog_form, "the catalog number", "13 digits");
    disc.title = text_clean(text.text.title);
    disc.performer = text_clean(text.text.performer);
    disc.songwriter = text_clean(text.text.songwriter);
    for (size_t i = 0; i < text.tracks.size() && i < disc.tracks.size(); ++i) {
        disc_track& track = disc.tracks[i];
        track.isrc = disc_code(disc, text.tracks[i].isrc, cd_isrc_form,
                               "track " + std::to_string(track.number) + "'s ISRC", "of the form CCXXXYYNNNNN");
        track.title = text_clean(text.tracks[i].text.title);
        track.performer = text_clean(text.tracks[i].text.performer);
        track.songwriter = text_clean(text.tracks[i].text.songwriter);
        track.composer = text_clean(text.tracks[i].text.composer);
    }
}
