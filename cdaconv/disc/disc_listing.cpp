// cdaconv --info D:: the disc's table of contents, which tracks carry DTS
// (as the input plug-in detects it when the track is opened), and the
// disc's identifiers.
#include <cstdio>
#include <string>

#include "cdaconv/convert/convert.h"
#include "cdaconv/disc/disc.h"
#include "cdaconv/disc/disc_listing.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

namespace {

// "mm:ss.ff", frames counted 75 a second.
std::string listing_msf(int32_t sectors)
{
    const uint32_t n = sectors < 0 ? 0u : static_cast<uint32_t>(sectors);
    char text[24];
    std::snprintf(text, sizeof text, "%02u:%02u.%02u", static_cast<unsigned>(n / cd_sectors_per_second / 60),
                  static_cast<unsigned>(n / cd_sectors_per_second % 60),
                  static_cast<unsigned>(n % cd_sectors_per_second));
    return text;
}

// What the framework makes of an audio track: its stream's codec id.
listing_content listing_probe(const std::string& drive, const disc_track& track)
{
    if (track.data)
        return listing_content::data;
    opened_track input;
    std::string message;
    if (!input.open(track_file_path(drive, track.number), message))
        return listing_content::unreadable;
    return input.stream()->codec->codec_id == CODEC_ID_DTS ? listing_content::dts : listing_content::pcm;
}

const char* listing_dts_word(listing_content content)
{
    switch (content) {
    case listing_content::dts:
        return "yes";
    case listing_content::pcm:
        return "no";
    case listing_content::unreadable:
        return "?";
    case listing_content::data:
        break;
    }
    return "-";
}

}  // namespace

std::vector<listing_content> disc_track_contents(const std::string& drive, const disc_layout& disc)
{
    std::vector<listing_content> content;
    for (const disc_track& t : disc.tracks)
        content.push_back(listing_probe(drive, t));
    return content;
}

std::string disc_table_text(const disc_layout& disc, const std::vector<listing_content>& content,
                            const disc_ids& ids)
{
    std::string text = "track  type    start    length   start     length    DTS\n";
    char line[160];
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
        const disc_track& t = disc.tracks[i];
        std::snprintf(line, sizeof line, "%5d  %-5s %7d %9d   %-8s  %-8s  %s\n", t.number, t.data ? "data" : "audio",
                      static_cast<int>(t.start), static_cast<int>(t.length), listing_msf(t.start).c_str(),
                      listing_msf(t.length).c_str(), listing_dts_word(content[i]));
        text += line;
    }
    std::snprintf(line, sizeof line, "lead-out     %7d             %s\n", static_cast<int>(disc.lead_out),
                  listing_msf(disc.lead_out).c_str());
    text += line;
    text += "AccurateRip disc id: " + disc_accuraterip_id(ids) + "\n";
    text += "freedb disc id:      " + disc_freedb_id(ids) + "\n";
    text += "MusicBrainz disc id: " + (ids.musicbrainz.empty() ? "(not available in this build)" : ids.musicbrainz) + "\n";
    return text;
}

bool describe_disc(const std::string& drive, bool json, std::string& message)
{
    disc_layout disc;
    if (!disc_read_layout(drive, disc, message))
        return false;
    const disc_ids ids = disc_ids_of(disc);
    const std::vector<listing_content> content = disc_track_contents(drive, disc);

    if (json) {
        json_writer out;
        out.begin_object().member("drive", drive).begin_array("tracks");
        for (size_t i = 0; i < disc.tracks.size(); ++i) {
            const disc_track& t = disc.tracks[i];
            out.begin_object()
                .member("number", t.number)
                .member("type", t.data ? "data" : "audio")
                .member("start", static_cast<int64_t>(t.start))
                .member("start_msf", listing_msf(t.start))
                .member("length", static_cast<int64_t>(t.length))
                .member("length_msf", listing_msf(t.length));
            if (content[i] == listing_content::pcm || content[i] == listing_content::dts)
                out.member("dts", content[i] == listing_content::dts);
            else
                out.null_member("dts");
            out.end_object();
        }
        out.end_array()
            .member("lead_out", static_cast<int64_t>(disc.lead_out))
            .member("lead_out_msf", listing_msf(disc.lead_out))
            .member("accuraterip_id", disc_accuraterip_id(ids))
            .member("freedb_id", disc_freedb_id(ids));
        if (ids.musicbrainz.empty())
            out.null_member("musicbrainz_id");
        else
            out.member("musicbrainz_id", ids.musicbrainz);
        std::fputs(out.end_object().text().c_str(), stdout);
        return true;
    }
    std::printf("Drive %s, %zu track%s\n%s", drive.c_str(), disc.tracks.size(), disc.tracks.size() == 1 ? "" : "s",
                disc_table_text(disc, content, ids).c_str());
    return true;
}
