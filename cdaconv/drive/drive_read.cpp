// The one reading of a drive in a run: one open, the table of contents and
// what the image says, and for the listing each audio track's first sectors
// through the plug-in's own DTS detection, over that same open.
#include "cdaconv/drive/drive.h"

#include <algorithm>
#include <vector>

#include "cdrom/cd_track_reader.h"
#include "demux/cda_detect_dts.h"
#include "platform/cd_unique_drive.h"

namespace {

// An opened drive lent to a track reader: the reader's open takes the held
// handle and its table-of-contents request gets the one already read, so a
// look inside a track costs no open and no request but its sector reads.
class lent_drive {
public:
    lent_drive(cd_drive inner, cd_drive_handle handle, const cd_toc& toc) : inner_(inner), handle_(handle), toc_(toc)
    {
    }
    cd_drive drive() { return {&ops, this}; }

private:
    static cd_drive_handle op_open(void* env, const char*, std::string*)
    {
        return static_cast<lent_drive*>(env)->handle_;
    }
    static bool op_read_toc(void* env, cd_drive_handle, cd_toc* toc)
    {
        *toc = static_cast<lent_drive*>(env)->toc_;
        return true;
    }
    static bool op_read_raw(void* env, cd_drive_handle handle, uint32_t sector, uint32_t count, void* buffer,
                            uint32_t* delivered)
    {
        const cd_drive inner = static_cast<lent_drive*>(env)->inner_;
        return inner.ops->read_raw(inner.env, handle, sector, count, buffer, delivered);
    }
    static void op_release(void*, cd_drive_handle) {}  // the lender releases it
    // The answer the lender's drive gave, as the drive gives it.
    static int op_last_session(void* env, cd_drive_handle)
    {
        const cd_toc& toc = static_cast<lent_drive*>(env)->toc_;
        switch (toc.last_session) {
        case cd_toc_session::later: return toc.last_track;
        case cd_toc_session::one: return toc.first_track;
        case cd_toc_session::unknown: break;
        }
        return 0;
    }

    static constexpr cd_drive_ops ops = {op_open, op_read_toc, op_read_raw,     op_release,
                                         nullptr, nullptr,     nullptr,         op_last_session,
                                         nullptr, nullptr,     nullptr};
    cd_drive inner_;
    cd_drive_handle handle_;
    const cd_toc& toc_;
};

track_content look_inside(lent_drive& lent, const disc_track& track, char letter)
{
    if (track.data)
        return track_content::data;
    if (track.status != cd_toc_status::ok)
        return track_content::unreadable;
    cd_track_reader scan(lent.drive());
    if (scan.open_track(track_path_on(letter, track.number).text.c_str()) != cd_toc_status::ok)
        return track_content::unreadable;
    return cda_detect_dts(scan) ? track_content::dts : track_content::pcm;
}

// Whether the hidden track's sectors hold any sample that is not zero,
// read a second at a time through the run's open of the drive.
hidden_track_content look_hidden(cd_drive drive, cd_drive_handle opened, int32_t sectors)
{
    std::vector<uint8_t> buffer(cd_sectors_per_second * cd_sector_bytes);
    for (int32_t at = 0; at < sectors; at += int32_t(cd_sectors_per_second)) {
        const uint32_t count = uint32_t(std::min<int32_t>(int32_t(cd_sectors_per_second), sectors - at));
        uint32_t delivered = 0;
        if (!drive.ops->read_raw(drive.env, opened, uint32_t(at), count, buffer.data(), &delivered))
            return hidden_track_content::unreadable;
        const auto end = buffer.begin() + std::ptrdiff_t(count) * cd_sector_bytes;
        if (std::any_of(buffer.begin(), end, [](uint8_t b) { return b != 0; }))
            return hidden_track_content::audio;
    }
    return hidden_track_content::silent;
}

}  // namespace

disc_layout drive_read_disc(char letter, bool look)
{
    disc_layout disc;
    disc.letter = letter;
    const track_path path = track_path_on(letter, 1);
    const cd_drive drive = cd_platform_drive();
    const cd_unique_drive opened(drive, path.device, &disc.reason);
    if (!opened) {
        disc.status = cd_toc_status::no_drive;
        if (disc.reason.empty())
            disc.reason = "drive " + disc.drive() + " does not open";
        return disc;
    }
    cd_toc toc{};
    if (const cd_toc_status table = cd_toc_read(drive, opened.get(), &toc); table != cd_toc_status::ok) {
        disc.status = table;
        disc.toc = toc;
        return disc;
    }
    disc = disc_layout_from_toc(letter, toc);
    if (drive.ops->notes != nullptr)
        disc.notes = drive.ops->notes(drive.env, opened.get());
    disc_take_text(disc, drive.ops->text != nullptr ? drive.ops->text(drive.env, opened.get()) : cd_disc_text{});
    if (drive.ops->inquiry != nullptr)
        disc.inquiry_status = drive.ops->inquiry(drive.env, opened.get(), &disc.inquiry);
    if (drive.ops->source != nullptr)
        disc.source = drive.ops->source(drive.env, opened.get());
    for (disc_track& t : disc.tracks) {
        if (drive.ops->missing_sector != nullptr && t.length > 0 && t.start >= 0)
            t.missing_from = drive.ops->missing_sector(drive.env, opened.get(), static_cast<uint32_t>(t.start),
                                                       static_cast<uint32_t>(t.length));
    }
    if (look) {
        lent_drive lent(drive, opened.get(), disc.toc);
        for (disc_track& t : disc.tracks)
            t.content = look_inside(lent, t, letter);
        if (const int32_t hidden = disc.hidden_track_sectors(); hidden > 0)
            disc.hidden = look_hidden(drive, opened.get(), hidden);
        disc_find_gaps(drive, opened.get(), disc);
    }
    return disc;
}
