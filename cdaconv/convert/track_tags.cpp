// The tags a converted track's file gets.
#include "cdaconv/convert/track_conversion.h"

#include <utility>
#include <vector>

void track_tag(output_target& target, const track_request& request, const track_report& report)
{
    std::vector<std::pair<std::string, std::string>> tags;
    auto add = [&tags](const std::string& key, const std::string& value) {
        if (!value.empty())
            tags.emplace_back(key, value);
    };
    add("TRACKNUMBER", std::to_string(request.track.number));
    const disc_layout* disc = request.disc != nullptr && request.disc->readable() ? request.disc : nullptr;
    if (disc != nullptr) {
        add("TRACKTOTAL", std::to_string(disc->audio_session_tracks()));
        add("MUSICBRAINZ_DISCID", disc_musicbrainz_id(*disc));
        add("ALBUM", disc->title);
        add("ALBUMARTIST", disc->performer);
        add("CATALOGNUMBER", disc->catalog);
        if (const disc_track* t = disc->track(request.track.number); t != nullptr) {
            add("TITLE", t->title);
            add("ARTIST", t->performer.empty() ? disc->performer : t->performer);
            add("COMPOSER", t->composer.empty() ? t->songwriter : t->composer);
            add("ISRC", t->isrc);
            if (t->pre_emphasis && !report.deemphasised)
                add("PRE_EMPHASIS", "1");
        } else if (request.track.hidden) {
            // The audio before the first track is the disc's.
            add("ARTIST", disc->performer);
            add("COMPOSER", disc->songwriter);
        }
    }
    if (report.whole_track) {
        char crc[9];
        track_checksum_hex(report.checksums.crc32, crc);
        add("CRC32", crc);
    }
    // A field without a value gives none; a --tag replaces the tag of its key.
    for (const auto& [key, value] : request.tags) {
        std::erase_if(tags, [&given = key](const auto& tag) { return tag.first == given; });
        add(key, value);
    }
    for (const auto& [key, value] : tags)
        target.tag(key, value);
}
