#include "platform/win32/cd_disc_text_win32.h"

#include <algorithm>
#include <vector>

#include "platform/image/cd_text_packs.h"

namespace {

// Printable ASCII only: a catalog number of 13 digits, an ISRC of 12
// characters; anything else the drive gives is no such code.
std::string q_code(const UCHAR* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E)
            return {};
        out += static_cast<char>(text[i]);
    }
    return out.size() == length ? out : std::string();
}

// The CD-Text of the lead-in into *text, whose tracks are sized. Returns
// why a block the drive gives cannot be read, *text left as it was; empty
// when it reads or the drive gives none.
std::string read_cd_text(cd_win32_request request, void* context, cd_disc_text* text)
{
    DWORD bytes = 0;
    // The answer: a 4-byte header whose first two bytes (big-endian) count
    // what follows them, then the 18-byte packs. A disc without CD-Text
    // gives no packs, or has the request refused.
    CDROM_READ_TOC_EX toc_ex{};
    toc_ex.Format = CDROM_READ_TOC_EX_FORMAT_CDTEXT;
    std::vector<UCHAR> answer(4 + 18 * 256 * 8);  // eight blocks of 256 packs, the most a lead-in holds
    if (request(context, IOCTL_CDROM_READ_TOC_EX, &toc_ex, sizeof toc_ex, answer.data(), DWORD(answer.size()),
                &bytes) &&
        bytes >= 4) {
        const size_t said = size_t(answer[0]) << 8 | answer[1];
        const size_t packs = std::min<size_t>(said >= 2 ? said - 2 : 0, bytes - 4);
        if (packs > 0) {
            cd_disc_text read = *text;
            if (std::string why = cd_text_packs_read(answer.data() + 4, packs, &read); !why.empty())
                return "the drive's CD-Text is left out (" + why + ")";
            *text = std::move(read);
        }
    }
    return {};
}

}  // namespace

cd_disc_text cd_win32_disc_text(cd_win32_request request, void* context, int first, int last, std::string* error)
{
    error->clear();
    cd_disc_text text;
    if (first < 1 || last > 99 || first > last)
        return text;
    text.tracks.resize(size_t(last - first + 1));
    DWORD bytes = 0;

    CDROM_SUB_Q_DATA_FORMAT catalog_format{IOCTL_CDROM_MEDIA_CATALOG, 0};
    SUB_Q_MEDIA_CATALOG_NUMBER catalog{};
    if (request(context, IOCTL_CDROM_READ_Q_CHANNEL, &catalog_format, sizeof catalog_format, &catalog,
                sizeof catalog, &bytes) &&
        bytes >= sizeof catalog && catalog.Mcval)
        text.catalog = q_code(catalog.MediaCatalog, 13);
    for (int t = first; t <= last; ++t) {
        CDROM_SUB_Q_DATA_FORMAT isrc_format{IOCTL_CDROM_TRACK_ISRC, static_cast<UCHAR>(t)};
        SUB_Q_TRACK_ISRC isrc{};
        if (request(context, IOCTL_CDROM_READ_Q_CHANNEL, &isrc_format, sizeof isrc_format, &isrc, sizeof isrc,
                    &bytes) &&
            bytes >= sizeof isrc && isrc.Tcval)
            text.tracks[size_t(t - first)].isrc = q_code(isrc.TrackIsrc, 12);
    }

    *error = read_cd_text(request, context, &text);
    if (text.empty())
        text = {};
    return text;
}

std::string cd_win32_text_warning(cd_win32_request request, void* context, int first, int last)
{
    if (first < 1 || last > 99 || first > last)
        return {};
    cd_disc_text text;
    text.tracks.resize(size_t(last - first + 1));
    const std::string problem = read_cd_text(request, context, &text);
    return problem.empty() ? problem : "warning: " + problem;
}
