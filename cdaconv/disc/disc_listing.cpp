// cdaconv --info D:: the disc's table of contents, which tracks carry DTS
// (the plug-in's detection, on the one reading of the drive), and the
// disc's identifiers.
#include <cstdio>
#include <string>
#include <utility>

#include "cdaconv/disc/disc.h"
#include "cdaconv/disc/disc_listing.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

namespace {

// "mm:ss.ff", frames counted 75 a second.
std::string listing_msf(int32_t sectors)
{
    return text_msf(sectors, '.');
}

const char* listing_dts_word(track_content content)
{
    // No default case: an enumerator without its own case would fall through to "-", the word for
    // a data track. "?" stands for an audio answer that is not known, either because reading
    // failed or because nobody looked.
    switch (content) {
    case track_content::dts:
        return "yes";
    case track_content::pcm:
        return "no";
    case track_content::unreadable:
    case track_content::not_looked:
        return "?";
    case track_content::data:
        break;
    }
    return "-";
}

const char* listing_hidden_word(hidden_track_content content)
{
    // An enumerator without its own case ends in "not looked at", which claims nothing about the
    // sound.
    switch (content) {
    case hidden_track_content::silent:
        return "silent";
    case hidden_track_content::audio:
        return "holds audio";
    case hidden_track_content::unreadable:
        return "not readable";
    case hidden_track_content::not_looked:
        break;
    }
    return "not looked at";
}

}  // namespace

std::string disc_table_text(const disc_layout& disc, const disc_ids& ids)
{
    std::string text = "track  type    start    length   start     length    DTS\n";
    char line[160];
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
        const disc_track& t = disc.tracks[i];
        std::snprintf(line, sizeof line, "%5d  %-5s %7d %9d   %-8s  %-8s  %s\n", t.number, t.data ? "data" : "audio",
                      static_cast<int>(t.start), static_cast<int>(t.length), listing_msf(t.start).c_str(),
                      listing_msf(t.length).c_str(), listing_dts_word(t.content));
        text += line;
    }
    std::snprintf(line, sizeof line, "lead-out     %7d             %s\n", static_cast<int>(disc.lead_out),
                  listing_msf(disc.lead_out).c_str());
    text += line;
    if (const int32_t hidden = disc.hidden_track_sectors(); hidden > 0) {
        std::snprintf(line, sizeof line, "hidden track before track %d: %d sectors (%s), %s\n",
                      disc.first_track_number(), static_cast<int>(hidden),
                      listing_msf(hidden).c_str(), listing_hidden_word(disc.hidden));
        text += line;
    }
    if (disc.gaps == gap_detection::done) {
        std::string gaps;
        for (const disc_track& t : disc.tracks)
            if (t.indexes.size() > 1 && t.indexes.front() < t.start)
                gaps += (gaps.empty() ? "" : ", ") + std::string("track ") + std::to_string(t.number) + " " +
                        listing_msf(t.start - t.indexes.front());
        text += "gap detection: done, " + (gaps.empty() ? std::string("no pregaps") : "pregaps: " + gaps) + "\n";
    } else if (disc.gaps == gap_detection::not_available) {
        text += "gap detection: not available (the drive gives no Q sub-channel)\n";
    }
    text += "AccurateRip disc id: " + disc_accuraterip_id(ids) + "\n";
    text += "freedb disc id:      " + disc_freedb_id(ids) + "\n";
    text += "MusicBrainz disc id: " + (ids.musicbrainz.empty() ? "(none: no audio track to count)" : ids.musicbrainz) + "\n";
    return text + disc_text_lines(disc);
}

std::string disc_text_lines(const disc_layout& disc)
{
    std::string text;
    auto line = [&text](const char* name, const std::string& value, const char* indent = "") {
        if (!value.empty())
            text += std::string(indent) + name + value + "\n";
    };
    line("Title:     ", disc.title);
    line("Performer: ", disc.performer);
    line("Catalog:   ", disc.catalog);
    for (const disc_track& t : disc.tracks) {
        const size_t before = text.size();
        line("title:      ", t.title, "  ");
        line("performer:  ", t.performer, "  ");
        line("songwriter: ", t.songwriter, "  ");
        line("ISRC:       ", t.isrc, "  ");
        if (t.pre_emphasis)
            text += "  pre-emphasis: yes\n";
        if (t.copy_permitted)
            text += "  copy permitted: yes\n";
        if (t.four_channel)
            text += "  four channels: yes\n";
        for (size_t i = 0, number = t.indexes.empty() || t.indexes.front() < t.start ? 0 : 1; i < t.indexes.size();
             ++i, ++number)
            if (number > 1) {
                char index[64];
                std::snprintf(index, sizeof index, "  index %02zu:   %s after INDEX 01\n", number,
                              listing_msf(t.indexes[i] - t.start).c_str());
                text += index;
            }
        if (text.size() != before)
            text.insert(before, "Track " + std::to_string(t.number) + "\n");
    }
    return text;
}

void disc_json_members(json_writer& out, const disc_layout& disc, const disc_ids& ids)
{
    out.begin_array("tracks");
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
        const disc_track& t = disc.tracks[i];
        out.begin_object()
            .member("number", t.number)
            .member("type", t.data ? "data" : "audio")
            .member("start", static_cast<int64_t>(t.start))
            .member("start_msf", listing_msf(t.start))
            .member("length", static_cast<int64_t>(t.length))
            .member("length_msf", listing_msf(t.length));
        if (t.content == track_content::pcm || t.content == track_content::dts)
            out.member("dts", t.content == track_content::dts);
        else
            out.null_member("dts");
        for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"title", t.title},
                                          {"performer", t.performer},
                                          {"songwriter", t.songwriter},
                                          {"isrc", t.isrc}})
            if (!value.empty())
                out.member(name, value);
        out.member("pre_emphasis", t.pre_emphasis);
        out.member("copy_permitted", t.copy_permitted);
        out.member("four_channel", t.four_channel);
        // The indexes: INDEX 00 where the track has a pregap, 01, 02, ...
        out.begin_array("indexes");
        for (size_t k = 0, number = t.indexes.empty() || t.indexes.front() < t.start ? 0 : 1; k < t.indexes.size();
             ++k, ++number)
            out.begin_object()
                .member("index", static_cast<int64_t>(number))
                .member("sector", static_cast<int64_t>(t.indexes[k]))
                .end_object();
        out.end_array();
        out.end_object();
    }
    out.end_array();
    if (const int32_t hidden = disc.hidden_track_sectors(); hidden > 0) {
        out.begin_object("hidden_track").member("sectors", static_cast<int64_t>(hidden));
        if (disc.hidden == hidden_track_content::silent || disc.hidden == hidden_track_content::audio)
            out.member("silent", disc.hidden == hidden_track_content::silent);
        else
            out.null_member("silent");
        out.end_object();
    }
    out.member("lead_out", static_cast<int64_t>(disc.lead_out))
        .member("lead_out_msf", listing_msf(disc.lead_out))
        .member("accuraterip_id", disc_accuraterip_id(ids))
        .member("freedb_id", disc_freedb_id(ids));
    if (ids.musicbrainz.empty())
        out.null_member("musicbrainz_id");
    else
        out.member("musicbrainz_id", ids.musicbrainz);
    for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"title", disc.title},
                                      {"performer", disc.performer},
                                      {"songwriter", disc.songwriter},
                                      {"catalog", disc.catalog}})
        if (!value.empty())
            out.member(name, value);
}

bool describe_disc(const disc_layout& disc, bool json, std::string& error)
{
    if (!disc.readable()) {
        error = disc.failure();
        return false;
    }
    const std::string drive = disc.drive();
    const disc_ids ids = disc_ids_of(disc);

    if (json) {
        json_writer out;
        out.begin_object().member("drive", drive);
        disc_json_members(out, disc, ids);
        std::fputs(out.end_object().text().c_str(), stdout);
        return true;
    }
    std::printf("Drive %s, %zu track%s\n%s", drive.c_str(), disc.tracks.size(), disc.tracks.size() == 1 ? "" : "s",
                disc_table_text(disc, ids).c_str());
    return true;
}
