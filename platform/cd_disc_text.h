// What a disc holds beside its table of contents, as far as its source gives
// it: the catalog number (MCN), each track's ISRC and the CD-Text of the
// first language block. Strings are UTF-8; empty where the source has none.
#pragma once

#include <string>
#include <vector>

struct cd_disc_text_fields {
    std::string title;
    std::string performer;
    std::string songwriter;
    std::string composer;
    std::string arranger;
    std::string message;
};

struct cd_disc_text_track {
    std::string isrc;
    cd_disc_text_fields text;
};

struct cd_disc_text {
    std::string catalog;
    cd_disc_text_fields text;
    std::vector<cd_disc_text_track> tracks;  // in disc order, from the first track

    bool empty() const
    {
        auto blank = [](const cd_disc_text_fields& f) {
            return f.title.empty() && f.performer.empty() && f.songwriter.empty() && f.composer.empty() &&
                   f.arranger.empty() && f.message.empty();
        };
        for (const cd_disc_text_track& t : tracks)
            if (!t.isrc.empty() || !blank(t.text))
                return false;
        return catalog.empty() && blank(text);
    }
};
