// The Windows requests for a disc's CD-Text, catalog number and ISRCs,
// answered by a scripted drive: which requests go out, and what their
// answers give. (The emulated drive of tests/win32 answers the Linux
// requests behind wine's table-of-contents, audio-read, seek and position
// requests only, none that carries CD-Text, a catalog number or an ISRC.)
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/cd_disc_text_win32.h"
#include "tests/support/image_writers.h"

namespace {

// A drive's answers to the three requests, and what it was asked.
struct scripted_text_drive {
    std::vector<uint8_t> packs;          // CD-Text; empty: the request is refused
    std::string catalog;                 // empty: no MCN (Mcval 0)
    std::map<int, std::string> isrcs;    // by track
    std::vector<std::string> asked;      // "TOC_EX 5", "Q 2 0", "Q 3 1", ...

    static bool answer(void* context, DWORD code, void* in, DWORD in_bytes, void* out, DWORD out_bytes,
                       DWORD* returned)
    {
        auto* self = static_cast<scripted_text_drive*>(context);
        std::memset(out, 0, out_bytes);
        if (code == IOCTL_CDROM_READ_TOC_EX && in_bytes == sizeof(CDROM_READ_TOC_EX)) {
            const auto* request = static_cast<const CDROM_READ_TOC_EX*>(in);
            self->asked.push_back("TOC_EX " + std::to_string(request->Format));
            if (request->Format != CDROM_READ_TOC_EX_FORMAT_CDTEXT || self->packs.empty() ||
                out_bytes < 4 + self->packs.size())
                return false;
            auto* bytes = static_cast<uint8_t*>(out);
            const size_t length = 2 + self->packs.size();
            bytes[0] = uint8_t(length >> 8);
            bytes[1] = uint8_t(length);
            std::memcpy(bytes + 4, self->packs.data(), self->packs.size());
            *returned = DWORD(4 + self->packs.size());
            return true;
        }
        if (code == IOCTL_CDROM_READ_Q_CHANNEL && in_bytes == sizeof(CDROM_SUB_Q_DATA_FORMAT)) {
            const auto* format = static_cast<const CDROM_SUB_Q_DATA_FORMAT*>(in);
            self->asked.push_back("Q " + std::to_string(format->Format) + " " + std::to_string(format->Track));
            if (format->Format == IOCTL_CDROM_MEDIA_CATALOG && out_bytes >= sizeof(SUB_Q_MEDIA_CATALOG_NUMBER)) {
                auto* mcn = static_cast<SUB_Q_MEDIA_CATALOG_NUMBER*>(out);
                mcn->FormatCode = IOCTL_CDROM_MEDIA_CATALOG;
                mcn->Mcval = !self->catalog.empty();
                std::memcpy(mcn->MediaCatalog, self->catalog.data(), self->catalog.size());
                *returned = sizeof *mcn;
                return true;
            }
            if (format->Format == IOCTL_CDROM_TRACK_ISRC && out_bytes >= sizeof(SUB_Q_TRACK_ISRC)) {
                auto* isrc = static_cast<SUB_Q_TRACK_ISRC*>(out);
                isrc->FormatCode = IOCTL_CDROM_TRACK_ISRC;
                isrc->Track = format->Track;
                const auto found = self->isrcs.find(format->Track);
                isrc->Tcval = found != self->isrcs.end();
                if (found != self->isrcs.end())
                    std::memcpy(isrc->TrackIsrc, found->second.data(), found->second.size());
                *returned = sizeof *isrc;
                return true;
            }
        }
        self->asked.push_back("other " + std::to_string(code));
        return false;
    }
};

TEST(cd_disc_text_win32, requests_and_their_answers)
{
    scripted_text_drive drive;
    drive.packs = cd_text_packs({{0x80, 0, "Caf\xE9 Songs"}, {0x81, 0, "A Band"}, {0x80, 2, "Two"}, {0x80, 3, "Three"},
                                 {0x82, 2, "Someone"}},
                                2);
    drive.catalog = "0123456789012";
    drive.isrcs = {{3, "USABC0100003"}};
    std::string problem;
    const cd_disc_text text = cd_win32_disc_text(scripted_text_drive::answer, &drive, 2, 3, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(drive.asked, (std::vector<std::string>{"Q 2 0", "Q 3 2", "Q 3 3", "TOC_EX 5"}));
    EXPECT_EQ(text.catalog, "0123456789012");
    EXPECT_EQ(text.text.title, "Caf\xC3\xA9 Songs");
    EXPECT_EQ(text.text.performer, "A Band");
    ASSERT_EQ(text.tracks.size(), 2u);
    EXPECT_EQ(text.tracks[0].isrc, "");
    EXPECT_EQ(text.tracks[1].isrc, "USABC0100003");
}

TEST(cd_disc_text_win32, a_disc_without_text_or_with_damaged_text)
{
    // Nothing: the CD-Text request refused, no MCN, no ISRC. Silently none.
    scripted_text_drive plain;
    std::string problem;
    EXPECT_TRUE(cd_win32_disc_text(scripted_text_drive::answer, &plain, 1, 2, &problem).empty());
    EXPECT_EQ(problem, "");

    // Packs out of sequence: the CD-Text is left out, said once; the
    // sub-channel's codes stay.
    scripted_text_drive damaged;
    damaged.packs = cd_text_packs({{0x80, 0, "Title"}, {0x80, 1, "One"}}, 1);
    damaged.packs[18 + 2] ^= 0x40;
    damaged.catalog = "0123456789012";
    const cd_disc_text text = cd_win32_disc_text(scripted_text_drive::answer, &damaged, 1, 1, &problem);
    EXPECT_NE(problem.find("CD-Text is left out"), std::string::npos) << problem;
    EXPECT_EQ(text.catalog, "0123456789012");
    EXPECT_EQ(text.text.title, "");
}

// The backend's note for the user: one warning for a damaged block, asked
// with the CD-Text request alone; none for a good block or a disc without.
TEST(cd_disc_text_win32, a_damaged_block_gives_one_warning)
{
    scripted_text_drive plain;
    EXPECT_EQ(cd_win32_text_warning(scripted_text_drive::answer, &plain, 1, 2), "");

    scripted_text_drive good;
    good.packs = cd_text_packs({{0x80, 0, "Title"}, {0x80, 1, "One"}}, 1);
    EXPECT_EQ(cd_win32_text_warning(scripted_text_drive::answer, &good, 1, 1), "");

    scripted_text_drive damaged;
    damaged.packs = good.packs;
    damaged.packs[18 + 2] ^= 0x40;  // the second pack's sequence number
    const std::string warning = cd_win32_text_warning(scripted_text_drive::answer, &damaged, 1, 1);
    EXPECT_EQ(warning.rfind("warning: the drive's CD-Text is left out (", 0), 0u) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
    EXPECT_EQ(damaged.asked, (std::vector<std::string>{"TOC_EX 5"}));
}

}  // namespace
