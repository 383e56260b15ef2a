// The readers of Nero images and cdrdao TOC files through the platform
// drive: the table of contents and every sector against the generator's
// disc, silence in the gaps of a track-at-once image whatever the caller's
// buffer held, and the catalog number, ISRCs and CD-Text kept.
#include "platform/cd_disc_text.h"
#include "platform/cd_drive.h"
#include "platform/cd_unique_drive.h"
#include "tests/support/image_writers.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const device = "\\\\.\\R:";

// What the opened image of drive R: gives beside its table of contents.
cd_disc_text drive_text()
{
    const cd_drive drive = cd_platform_drive();
    std::string why;
    const cd_unique_drive opened(drive, device, &why);
    EXPECT_TRUE(opened) << why;
    return opened ? drive.ops->text(drive.env, opened.get()) : cd_disc_text{};
}

void write_bytes(const fs::path& path, const image_bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The drive's table of contents: each track's start, then the lead-out.
std::vector<int32_t> toc_starts(const cd_drive& drive, cd_drive_handle h)
{
    cd_toc toc{};
    if (!drive.ops->read_toc(drive.env, h, &toc))
        return {};
    std::vector<int32_t> starts;
    for (int i = 0; i <= toc.last_track - toc.first_track + 1; ++i)
        starts.push_back(cd_toc_entry_sector(toc.entries[i]));
    return starts;
}

// Every audio sector the generator laid out, read four at a time into a
// buffer full of another pattern.
void expect_disc(const cd_drive& drive, cd_drive_handle h, const nrg_image& image, const nrg_layout& layout)
{
    for (size_t t = 0; t < layout.tracks.size(); ++t) {
        if (layout.tracks[t].data)
            continue;
        for (int32_t s = image.starts[t]; s < image.starts[t + 1]; s += 4) {
            const uint32_t n = uint32_t(std::min(4, image.starts[t + 1] - s));
            image_bytes got(n * cd_sector_bytes, 0xA5);
            uint32_t delivered = 0;
            ASSERT_TRUE(drive.ops->read_raw(drive.env, h, uint32_t(s), n, got.data(), &delivered)) << s;
            ASSERT_EQ(delivered, n * cd_sector_bytes);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), image.disc.begin() + long(s) * cd_sector_bytes))
                << "track " << t + 1 << " sector " << s;
        }
    }
    uint32_t delivered = 0;
    image_bytes one(cd_sector_bytes);
    EXPECT_FALSE(drive.ops->read_raw(drive.env, h, uint32_t(image.starts.back()), 1, one.data(), &delivered));
}

// Opens the drive of an NRG image written at `path` and checks its table of
// contents and every audio sector against the generator's.
void expect_nrg(const fs::path& path, const nrg_layout& layout)
{
    const nrg_image image = nrg_build(layout);
    write_bytes(path, image.file);
    const drive_mapping d('R', path.string());
    const cd_drive drive = cd_platform_drive();
    std::string why;
    cd_drive_handle h = drive.ops->open(drive.env, device, &why);
    ASSERT_NE(h, nullptr) << why;
    EXPECT_EQ(toc_starts(drive, h), image.starts);
    expect_disc(drive, h, image, layout);
    drive.ops->release(drive.env, h);
}

TEST(image_readers, nrg_of_80_tracks)
{
    nrg_layout layout;
    for (int t = 0; t < 80; ++t)
        layout.tracks.push_back({uint32_t(3 + t % 5), uint32_t(t % 3), false, ""});
    expect_nrg(test_scratch_dir() / "eighty.nrg", layout);
}

TEST(image_readers, track_at_once_gaps_are_silence)
{
    for (const bool old_footer : {false, true}) {
        SCOPED_TRACE(old_footer ? "ETNF" : "ETN2");
        nrg_layout layout;
        layout.tracks = {{10, 0, false, ""}, {12, 0, false, ""}, {9, 0, false, ""}};
        layout.track_at_once = true;
        layout.old_footer = old_footer;
        const nrg_image image = nrg_build(layout);
        EXPECT_EQ(image.starts, (std::vector<int32_t>{0, 160, 322, 331}));
        const fs::path path = test_scratch_dir() / "tao.nrg";
        expect_nrg(path, layout);
        const drive_mapping d('R', path.string());
        const cd_drive drive = cd_platform_drive();
        cd_drive_handle h = drive.ops->open(drive.env, device, nullptr);
        ASSERT_NE(h, nullptr);
        // A read across a gap's edges: the track's last sector, 150 of silence, the next one's first.
        image_bytes got(152 * cd_sector_bytes, 0xA5);
        uint32_t delivered = 0;
        ASSERT_TRUE(drive.ops->read_raw(drive.env, h, 9, 152, got.data(), &delivered));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), image.disc.begin() + 9 * long(cd_sector_bytes)));
        EXPECT_EQ(std::count(got.begin() + cd_sector_bytes, got.end() - cd_sector_bytes, 0), 150 * 2352);
        drive.ops->release(drive.env, h);
    }
}

TEST(image_readers, nrg_catalog_isrc_and_cd_text)
{
    nrg_layout layout;
    layout.tracks = {{5, 0, false, "USABC0100001"}, {5, 2, false, "USABC0100002"}};
    layout.mcn = "0123456789012";
    layout.with_text = true;
    layout.text = cd_text_packs({{0x80, 0, "Caf\xE9 Songs"}, {0x81, 0, "A Band"}, {0x80, 1, "A rather long first title"},
                               {0x80, 2, "Two"}, {0x81, 1, "A Band"}, {0x81, 2, "Guest"}},
                              2);
    const fs::path path = test_scratch_dir() / "text.nrg";
    write_bytes(path, nrg_build(layout).file);
    const drive_mapping d('R', path.string());
    const cd_disc_text text = drive_text();
    EXPECT_EQ(text.catalog, "0123456789012");
    EXPECT_EQ(text.text.title, "Caf\xC3\xA9 Songs");
    EXPECT_EQ(text.text.performer, "A Band");
    ASSERT_EQ(text.tracks.size(), 2u);
    EXPECT_EQ(text.tracks[0].isrc, "USABC0100001");
    EXPECT_EQ(text.tracks[1].isrc, "USABC0100002");
    EXPECT_EQ(text.tracks[0].text.title, "A rather long first title");
    EXPECT_EQ(text.tracks[1].text.title, "Two");
    EXPECT_EQ(text.tracks[1].text.performer, "Guest");
    const cd_drive drive = cd_platform_drive();
    const cd_unique_drive opened(drive, device);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(drive.ops->notes(drive.env, opened.get()).empty());
}

// The control bits of each entry of the drive's table of contents.
std::vector<int> toc_controls(const cd_drive& drive, cd_drive_handle h)
{
    cd_toc toc{};
    if (!drive.ops->read_toc(drive.env, h, &toc))
        return {};
    std::vector<int> controls;
    for (int i = 0; i < toc.last_track - toc.first_track + 1; ++i)
        controls.push_back(toc.entries[i].control_adr & 0x0F);
    return controls;
}

// A TOC's COPY, PRE_EMPHASIS and FOUR_CHANNEL_AUDIO (the last word of each
// pair counting) and the control nibble of a Nero image's CUEX entries
// reach the table: pre-emphasis 0x01, copy permitted 0x02, four channels
// 0x08, data 0x04.
TEST(image_readers, toc_and_nrg_flags_reach_the_table)
{
    const fs::path dir = test_scratch_dir() / "flags";
    write_bytes(dir / "data.bin", seeded_audio(90, 8));
    std::ofstream(dir / "disc.toc") << "CD_DA\n"
                                       "TRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nFILE \"data.bin\" 0 00:00:30\n"
                                       "TRACK AUDIO\nCOPY\nPRE_EMPHASIS\nFILE \"data.bin\" 00:00:30 00:00:30\n"
                                       "TRACK AUDIO\nPRE_EMPHASIS\nNO PRE_EMPHASIS\nFOUR_CHANNEL_AUDIO\nCOPY\n"
                                       "FILE \"data.bin\" 00:00:60 00:00:30\n";
    nrg_layout layout;
    layout.tracks = {{5, 0, false, ""}, {5, 0, false, "", 0x01}, {5, 0, false, "", 0x0A}, {5, 0, true, "", 0x02}};
    write_bytes(dir / "disc.nrg", nrg_build(layout).file);
    for (const auto& [image, controls] : {std::pair<const char*, std::vector<int>>{"disc.toc", {0x00, 0x03, 0x0A}},
                                          {"disc.nrg", {0x00, 0x01, 0x0A, 0x06}}}) {
        SCOPED_TRACE(image);
        const drive_mapping d('R', (dir / image).string());
        const cd_drive drive = cd_platform_drive();
        std::string why;
        const cd_unique_drive opened(drive, device, &why);
        ASSERT_TRUE(opened) << why;
        EXPECT_EQ(toc_controls(drive, opened.get()), controls);
    }
}

// cdrdao read-cd's layout: one big-endian data file, the INDEX 00 gap at the
// start of each later track (START), CD-Text with its language map.
TEST(image_readers, toc_of_read_cd)
{
    const image_bytes disc = seeded_audio(930, 5);
    const fs::path dir = test_scratch_dir() / "read_cd";
    write_bytes(dir / "data.bin", byte_swapped(disc));
    std::ofstream(dir / "disc.toc")
        << "CD_DA\nCATALOG \"0123456789012\"\n"
           "CD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n    1 : 9\n  }\n"
           "  LANGUAGE 0 {\n    TITLE \"The \\\"Live\\\" Album\"\n    PERFORMER \"A Band\"\n"
           "    GENRE { 0, 1, 0}\n  }\n  LANGUAGE 1 {\n    TITLE \"Other\"\n  }\n}\n"
           "TRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\nISRC \"USABC0100001\"\n"
           "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"One\"\n    PERFORMER \"A Band\"\n  }\n}\n"
           "FILE \"data.bin\" 0 00:04:00\n"
           "TRACK AUDIO\nCOPY\nFILE \"data.bin\" 00:04:00 00:04:20\nSTART 00:00:20\n"
           "TRACK AUDIO\nFILE \"data.bin\" 00:08:20 00:04:10\nSTART 00:00:30\n";
    const drive_mapping d('R', (dir / "disc.toc").string());
    const cd_drive drive = cd_platform_drive();
    std::string why;
    cd_drive_handle h = drive.ops->open(drive.env, device, &why);
    ASSERT_NE(h, nullptr) << why;
    EXPECT_EQ(toc_starts(drive, h), (std::vector<int32_t>{0, 320, 650, 930}));
    image_bytes last(280 * cd_sector_bytes, 0xA5);
    uint32_t delivered = 0;
    ASSERT_TRUE(drive.ops->read_raw(drive.env, h, 650, 280, last.data(), &delivered)) << "the last track whole";
    EXPECT_TRUE(std::equal(last.begin(), last.end(), disc.begin() + 650 * long(cd_sector_bytes)));
    drive.ops->release(drive.env, h);

    const cd_disc_text text = drive_text();
    EXPECT_EQ(text.catalog, "0123456789012");
    EXPECT_EQ(text.text.title, "The \"Live\" Album");
    EXPECT_EQ(text.text.performer, "A Band");
    ASSERT_EQ(text.tracks.size(), 3u);
    EXPECT_EQ(text.tracks[0].isrc, "USABC0100001");
    EXPECT_EQ(text.tracks[0].text.title, "One");
    EXPECT_EQ(text.tracks[1].text.title, "");
}

}  // namespace
