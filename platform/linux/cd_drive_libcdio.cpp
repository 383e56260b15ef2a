// Discs read through libcdio: optical drives, cdrdao TOC images and NRG
// images, each opened with libcdio's driver of its kind only.
#include "platform/linux/cd_disc_linux.h"
#include "platform/image/cd_nrg_check.h"
#include "platform/image/cd_toc_text.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// libcdio's default handler prints and ends the process on its assertions;
// a drive backend reports by its results only, and an image that breaks one
// of libcdio's assertions is refused by the checks made before the open.
void libcdio_quiet_log(cdio_log_level_t, const char[]) {}

void libcdio_silence_once()
{
    static const bool silenced = (cdio_log_set_handler(libcdio_quiet_log), true);
    (void)silenced;
}

class libcdio_disc final : public cd_linux_disc {
public:
    libcdio_disc(CdIo_t* cdio, bool big_endian_audio) : cdio_(cdio), swap_(big_endian_audio) {}
    ~libcdio_disc() override { cdio_destroy(cdio_); }
    bool read_toc(cd_toc* toc) override;
    bool read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered) override;

private:
    void swap_audio(uint32_t sector, uint32_t count, uint8_t* out);

    CdIo_t* cdio_;
    bool swap_;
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
    if (swap_)
        swap_audio(sector, count, static_cast<uint8_t*>(buffer));
    *delivered = count * cd_sector_bytes;
    return true;
}

// A TOC image's raw audio holds big-endian samples; CD-DA is little-endian.
void libcdio_disc::swap_audio(uint32_t sector, uint32_t count, uint8_t* out)
{
    for (uint32_t i = 0; i < count; ++i, out += cd_sector_bytes) {
        const track_t track = cdio_get_track(cdio_, lsn_t(sector + i));
        if (cdio_get_track_format(cdio_, track) != TRACK_FORMAT_AUDIO)
            continue;
        for (uint32_t b = 0; b < cd_sector_bytes; b += 2)
            std::swap(out[b], out[b + 1]);
    }
}

CdIo_t* libcdio_open_locked(const char* source, driver_id_t driver)
{
    libcdio_silence_once();
    std::lock_guard lock(cd_image_parser_lock());
    return cdio_open(source, driver);
}

bool libcdio_ends_with(const std::string& name, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (name.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// The TOC layouts libcdio's cdrdao driver reads as a disc gives them: one
// raw file (libcdio reads every track from the first file), named from the
// current folder (where libcdio opens it), without SWAP (which libcdio does
// not parse).
std::string libcdio_toc_refusal(const char* toc_path)
{
    std::ifstream in(toc_path, std::ios::binary);
    if (!in)
        return std::string("cannot open ") + toc_path + ": " + std::strerror(errno);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string where = std::string(toc_path) + ": ";
    if (std::string refusal = cd_toc_text_refusal(text); !refusal.empty())
        return where + refusal;
    const cd_toc_text toc = cd_toc_text_scan(text);
    if (toc.swap)
        return where + "TOC with SWAP (little-endian audio) is not read; convert it to a cue sheet";
    for (const std::string& file : toc.files) {
        if (libcdio_ends_with(file, ".wav"))
            return where + "TOC naming a WAVE file (" + file + ") is not read; use a cue sheet with FILE \"" +
                   file + "\" WAVE";
        if (file != toc.files.front())
            return where + "TOC with several data files is not read; use a cue sheet";
    }
    if (toc.files.empty())
        return where + "not a TOC image (no FILE)";
    if (::access(toc.files.front().c_str(), R_OK) != 0)
        return where + "cannot open " + toc.files.front() +
               " from the current folder (a TOC's files are read from there)";
    return {};
}

// An image that passed its checks (`refusal` empty), opened with the
// driver of its kind.
cd_linux_disc* libcdio_open_image(const char* path, const std::string& refusal, driver_id_t driver,
                                  const char* what, bool big_endian_audio, std::string* reason)
{
    if (!refusal.empty()) {
        *reason = refusal;
        return nullptr;
    }
    CdIo_t* cdio = libcdio_open_locked(path, driver);
    if (cdio == nullptr) {
        *reason = std::string(path) + ": not " + what + " libcdio can read";
        return nullptr;
    }
    return new libcdio_disc(cdio, big_endian_audio);
}

}  // namespace

cd_linux_disc* cd_libcdio_device_open(const char* device, std::string* reason)
{
    CdIo_t* cdio = libcdio_open_locked(device, DRIVER_DEVICE);
    if (cdio == nullptr) {
        *reason = device != nullptr ? std::string("cannot open the optical drive ") + device
                                    : std::string("this machine has no optical drive");
        return nullptr;
    }
    return new libcdio_disc(cdio, false);
}

cd_linux_disc* cd_libcdio_toc_open(const char* toc_path, std::string* reason)
{
    return libcdio_open_image(toc_path, libcdio_toc_refusal(toc_path), DRIVER_CDRDAO, "a TOC image", true, reason);
}

cd_linux_disc* cd_libcdio_nrg_open(const char* nrg_path, std::string* reason)
{
    return libcdio_open_image(nrg_path, cd_nrg_check(nrg_path), DRIVER_NRG, "an NRG image", false, reason);
}
