// Optical drives, read through libcdio's device driver.
#include "platform/linux/cd_disc_linux.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// libcdio's default handler prints; a drive backend reports by its results
// only.
void libcdio_quiet_log(cdio_log_level_t, const char[]) {}

void libcdio_silence_once()
{
    static const bool silenced = (cdio_log_set_handler(libcdio_quiet_log), true);
    (void)silenced;
}

class libcdio_disc final : public cd_linux_disc {
public:
    explicit libcdio_disc(CdIo_t* cdio) : cdio_(cdio) {}
    ~libcdio_disc() override { cdio_destroy(cdio_); }
    bool read_toc(cd_toc* toc) override;
    bool read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered) override;
    cd_toc_session last_session() override;
    bool read_q(uint32_t sector, int* track, int* index) override;
    cd_inquiry_status inquiry(cd_drive_inquiry* out) const override;

private:
    CdIo_t* cdio_;
};

bool libcdio_disc::read_toc(cd_toc* toc)
{
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t tracks = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || tracks == CDIO_INVALID_TRACK || tracks == 0 || first + tracks - 1 > 99)
        return false;
    std::memset(toc, 0, sizeof *toc);
    for (int i = 0; i <= tracks; ++i) {
        const track_t track = i < tracks ? static_cast<track_t>(first + i)
                                         : static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK);
        const lsn_t lsn = cdio_get_track_lsn(cdio_, track);
        if (lsn == CDIO_INVALID_LSN || lsn < -cd_lead_in_sectors)
            return false;
        const bool data = i < tracks && cdio_get_track_format(cdio_, track) != TRACK_FORMAT_AUDIO;
        cd_toc_set_entry(*toc, i, track == CDIO_CDROM_LEADOUT_TRACK ? 0xAA : track, lsn, data);
    }
    cd_toc_set_header(*toc, first, tracks);
    return true;
}

bool libcdio_disc::read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered)
{
    *delivered = 0;
    if (count == 0)
        return true;
    // libcdio cuts a request that reaches past the lead-out down to the
    // sectors before it and still reports success: only whole sectors before
    // the lead-out are asked for.
    const lsn_t lead_out = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
    if (lead_out == CDIO_INVALID_LSN || lead_out < 0 || uint64_t(sector) + count > uint64_t(lead_out))
        return false;
    if (cdio_read_audio_sectors(cdio_, buffer, static_cast<lsn_t>(sector), count) != DRIVER_OP_SUCCESS)
        return false;
    *delivered = count * cd_sector_bytes;
    return true;
}

// The drive's multi-session answer: the first sector of its last session,
// which for an Enhanced CD is that of its closing data track.
cd_toc_session libcdio_disc::last_session()
{
    lsn_t last = 0;
    if (cdio_get_last_session(cdio_, &last) != DRIVER_OP_SUCCESS)
        return cd_toc_session::unknown;
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t tracks = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || tracks == CDIO_INVALID_TRACK || tracks < 2)
        return cd_toc_session::one;
    const lsn_t before_last = cdio_get_track_lsn(cdio_, static_cast<track_t>(first + tracks - 2));
    return last > 0 && before_last != CDIO_INVALID_LSN && last > before_last ? cd_toc_session::later
                                                                              : cd_toc_session::one;
}

// The formatted Q sub-channel (16 bytes) behind a sector's 2352, read with
// MMC READ CD. A Q that carries no position (ADR 2 or 3: the catalog number
// or an ISRC, about one sector in a hundred) gives way to the next sector's.
bool libcdio_disc::read_q(uint32_t sector, int* track, int* index)
{
    constexpr uint8_t formatted_q = 2;
    uint8_t block[cd_sector_bytes + 16];
    auto bcd = [](uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); };
    for (uint32_t s = sector; s < sector + 3; ++s) {
        if (mmc_read_cd(cdio_, block, static_cast<lsn_t>(s), CDIO_MMC_READ_TYPE_CDDA, false, false, 0, true, false, 0,
                        formatted_q, sizeof block, 1) != DRIVER_OP_SUCCESS)
            return false;
        const uint8_t* q = block + cd_sector_bytes;
        if ((q[0] & 0x0F) != 1)
            continue;
        *track = bcd(q[1]);
        *index = bcd(q[2]);
        return true;
    }
    return false;
}

// A field of the inquiry data, its padding blanks and NULs cut off.
std::string libcdio_field(const char* text, size_t size)
{
    std::string field(text, strnlen(text, size));
    while (!field.empty() && (field.back() == ' ' || field.back() == '\0'))
        field.pop_back();
    return field;
}

cd_inquiry_status libcdio_disc::inquiry(cd_drive_inquiry* out) const
{
    cdio_hwinfo_t info{};
    if (!cdio_get_hwinfo(cdio_, &info))
        return cd_inquiry_status::no_answer;
    out->vendor = libcdio_field(info.psz_vendor, sizeof info.psz_vendor);
    out->product = libcdio_field(info.psz_model, sizeof info.psz_model);
    out->revision = libcdio_field(info.psz_revision, sizeof info.psz_revision);
    if (out->vendor.empty() && out->product.empty())
        return cd_inquiry_status::no_answer;
    return cd_inquiry_status::answered;
}

CdIo_t* libcdio_open_locked(const char* source, driver_id_t driver)
{
    libcdio_silence_once();
    std::lock_guard lock(cd_image_parser_lock());
    return cdio_open(source, driver);
}

// A string libcdio allocated, taken and freed; empty for none.
std::string libcdio_take(char* text)
{
    std::string out = text != nullptr ? text : "";
    std::free(text);
    return out;
}

// The disc's catalog number (the Q sub-channel's MCN), each track's ISRC
// and the CD-Text of the lead-in, as the drive gives them; libcdio gives
// CD-Text as UTF-8. A disc without them gives none.
cd_disc_text libcdio_disc_text(CdIo_t* cdio)
{
    cd_disc_text text;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t tracks = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || tracks == CDIO_INVALID_TRACK)
        return text;
    text.catalog = libcdio_take(cdio_get_mcn(cdio));
    const cdtext_t* cdtext = cdio_get_cdtext(cdio);
    auto fields = [cdtext](track_t track) {
        cd_disc_text_fields f;
        auto get = [&](cdtext_field_t field) {
            const char* value = cdtext != nullptr ? cdtext_get_const(cdtext, field, track) : nullptr;
            return std::string(value != nullptr ? value : "");
        };
        f.title = get(CDTEXT_FIELD_TITLE);
        f.performer = get(CDTEXT_FIELD_PERFORMER);
        f.songwriter = get(CDTEXT_FIELD_SONGWRITER);
        f.composer = get(CDTEXT_FIELD_COMPOSER);
        f.arranger = get(CDTEXT_FIELD_ARRANGER);
        f.message = get(CDTEXT_FIELD_MESSAGE);
        return f;
    };
    text.text = fields(0);
    for (track_t t = first; t < first + tracks; ++t)
        text.tracks.push_back({libcdio_take(cdio_get_track_isrc(cdio, t)), fields(t)});
    if (text.empty())
        text = {};
    return text;
}

}  // namespace

cd_linux_disc* cd_libcdio_device_open(const char* device, std::string* error)
{
    CdIo_t* cdio = libcdio_open_locked(device, DRIVER_DEVICE);
    if (cdio == nullptr) {
        *error = device != nullptr ? std::string("cannot open the optical drive ") + device
                                    : std::string("this machine has no optical drive");
        return nullptr;
    }
    auto disc = std::make_unique<libcdio_disc>(cdio);  // frees the drive should the text throw
    disc->text() = libcdio_disc_text(cdio);
    return disc.release();
}
