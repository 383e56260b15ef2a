// The disc model's words: why a disc or a track cannot be served, from the
// platform's table-of-contents rules, and where an image ends.
#include "cdaconv/drive/drive.h"

#include <cstdio>

#include "cdaconv/text/text.h"
#include "platform/cd_track_path.h"

namespace {

std::string disc_time(int32_t sector)
{
    return text_clock(static_cast<double>(sector + cd_lead_in_sectors) / cd_sectors_per_second, true);
}

}  // namespace

track_path track_path_of(const std::string& text)
{
    track_path path;
    path.text = text;
    cd_device_path(text.c_str(), path.device);
    path.letter = cd_device_drive_letter(path.device);
    path.number = cd_track_number(text.c_str());
    path.hidden = cd_track_path_hidden(text.c_str());
    return path;
}

// Writes the name and parses it back, so its fields follow the same rules as a path the user gave.
// Track 3 of drive D becomes D:\Track03.cda.
track_path track_path_on(char letter, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%c:\\Track%02d.cda", letter, number);
    return track_path_of(name);
}

std::string disc_layout::failure() const
{
    switch (status) {
    case cd_toc_status::ok:
        return {};
    case cd_toc_status::no_drive:
        return reason;
    case cd_toc_status::unreadable_toc:
        return "no disc in drive " + drive() + " (it gives no table of contents)";
    case cd_toc_status::no_tracks:
        return "the disc in drive " + drive() + " has an unusable table of contents";
    default:
        return std::string("drive ") + drive() + ": " + cd_toc_status_text(status);
    }
}

// Searches by number because a disc's first track need not be 1. The pointer goes into the track
// list and lasts only until that list changes.
const disc_track* disc_layout::track(int number) const
{
    for (const disc_track& t : tracks)
        if (t.number == number)
            return &t;
    return nullptr;
}

std::string disc_layout::refusal(int number) const
{
    if (!readable())
        return failure();
    const std::string name = "track " + std::to_string(number);
    const disc_track* t = track(number);
    // A readable disc's model holds each number from the table's first track to its last, so null
    // means a number outside that range, and the table's rules name the cause. The cases below
    // that print a start need a track from the model.
    const cd_toc_status verdict = t != nullptr ? t->status : cd_toc_track(toc, number, nullptr);
    switch (verdict) {
    case cd_toc_status::ok:
        return {};
    case cd_toc_status::no_track:
        return "the path names no track (a track file is named like Track01.cda)";
    case cd_toc_status::not_on_disc:
        return "no " + name + " on the disc in drive " + drive() + " (it has " + track_range() + ")";
    case cd_toc_status::data_track:
        return name + " is a data track, not audio";
    case cd_toc_status::before_program_area:
        return "the table of contents places " + name + " before the disc's program area (at " +
               disc_time(t->start) + ")";
    case cd_toc_status::no_sectors:
        return "the table of contents gives " + name + " no sectors";
    case cd_toc_status::past_lead_out:
        // With the lead-out at 100000, a track starting at 120000 lies wholly beyond the end,
        // while one starting at 90000 begins on the disc and only its end is out of range.
        if (t->start >= lead_out)
            return "the disc image ends before " + name + " (at " + disc_time(lead_out) + ", " + name +
                   " would start at " + disc_time(t->start) + ")";
        return "the table of contents ends " + name + " past the disc's lead-out (at " + disc_time(lead_out) + ")";
    default:
        return name + ": " + cd_toc_status_text(verdict);
    }
}

std::string disc_layout::track_range() const
{
    if (toc.first_track == toc.last_track)
        return "track " + std::to_string(toc.first_track);
    return "tracks " + std::to_string(toc.first_track) + "-" + std::to_string(toc.last_track);
}

std::vector<int> disc_layout::data_tracks() const
{
    std::vector<int> numbers;
    for (const disc_track& t : tracks)
        if (t.data)
            numbers.push_back(t.number);
    return numbers;
}

std::optional<int64_t> disc_layout::image_end(int number, int64_t refused) const
{
    const disc_track* t = track(number);
    if (t == nullptr || t->missing_from < 0 || refused < 0)
        return std::nullopt;
    // The refused read asked for at most one packet of sectors.
    constexpr int64_t packet_sectors = 4;
    // The first missing sector is counted from the disc's start and the refused one from the
    // track's, so both are brought to the track's start. With the track at 1000 and data missing
    // from 1500, this is 500: a read refused at 496 covers 496 to 499 and has its data, so the
    // image is not the cause, but one refused at 498 reaches 500 and gives 500.
    const int64_t missing = t->missing_from - t->start;
    if (missing >= refused + packet_sectors)
        return std::nullopt;
    return missing;
}
