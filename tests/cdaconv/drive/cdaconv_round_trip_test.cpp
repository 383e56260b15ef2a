// Each kind of image with text, pregaps, later indexes and flags, ripped to
// FLAC; the rip's disc.cue read back as a disc and ripped again. The second
// rip's audio is the first's (and the image's), and the disc it reads is the
// same: the listing (starts, lengths, indexes, flags, text, the three disc
// ids) and the disc.cue it writes are the first's, byte for byte.
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/image_writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/cd_geometry.h"

namespace {

namespace fs = std::filesystem;

void write_bytes(const std::string& path, const image_bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string text_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

image_bytes slice(const image_bytes& disc, uint32_t first, uint32_t end)
{
    return image_bytes(disc.begin() + long(first) * cd_sector_bytes, disc.begin() + long(end) * cd_sector_bytes);
}

struct round_trip_case {
    const char* label;
    // Writes the image into the folder; returns its file name and each
    // track's bytes as the image holds them.
    std::function<std::pair<std::string, std::vector<image_bytes>>(const std::string& folder)> build;
};

std::vector<round_trip_case> round_trip_cases()
{
    return {
        // Catalog, CD-Text, ISRCs, flags; track 2's pregap, track 3's INDEX
        // 02 and its pregap in a file of its own.
        {"cue sheet",
         [](const std::string& f) {
             const image_bytes disc = seeded_audio(900, 61);
             write_bytes(f + "/one.bin", slice(disc, 0, 600));
             write_bytes(f + "/two.bin", slice(disc, 600, 900));
             std::ofstream(f + "/disc.cue")
                 << "CATALOG 0123456789012\nTITLE \"Round Trip\"\nPERFORMER \"A Band\"\n"
                    "FILE \"one.bin\" BINARY\n  TRACK 01 AUDIO\n    FLAGS DCP\n    ISRC USABC0100001\n"
                    "    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    FLAGS PRE 4CH\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n"
                    "    INDEX 00 00:03:00\n    INDEX 01 00:04:00\n"
                    "  TRACK 03 AUDIO\n    INDEX 00 00:07:00\nFILE \"two.bin\" BINARY\n    INDEX 01 00:00:00\n"
                    "    INDEX 02 00:02:00\n";
             return std::pair{std::string("disc.cue"), std::vector{slice(disc, 0, 300), slice(disc, 300, 600),
                                                                   slice(disc, 600, 900)}};
         }},
        // cdrdao read-cd's layout: START gaps, an INDEX, flags, CD-Text.
        {"toc file",
         [](const std::string& f) {
             const image_bytes disc = seeded_audio(930, 62);
             write_bytes(f + "/data.bin", byte_swapped(disc));
             std::ofstream(f + "/disc.toc")
                 << "CD_DA\nCATALOG \"0123456789012\"\n"
                    "CD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n  LANGUAGE 0 {\n    TITLE \"Round Trip\"\n"
                    "    PERFORMER \"A Band\"\n  }\n}\n"
                    "TRACK AUDIO\nCOPY\nISRC \"USABC0100001\"\n"
                    "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"One\"\n  }\n}\nFILE \"data.bin\" 0 00:04:00\n"
                    "TRACK AUDIO\nPRE_EMPHASIS\nFILE \"data.bin\" 00:04:00 00:04:20\nSTART 00:00:20\nINDEX 00:01:00\n"
                    "TRACK AUDIO\nFOUR_CHANNEL_AUDIO\nFILE \"data.bin\" 00:08:20 00:04:10\nSTART 00:00:30\n";
             return std::pair{std::string("disc.toc"), std::vector{slice(disc, 0, 320), slice(disc, 320, 650),
                                                                   slice(disc, 650, 930)}};
         }},
        // A disc-at-once Nero image: index table pregaps, CUEX flags,
        // ISRCs, the catalog number and CD-Text.
        {"nrg image",
         [](const std::string& f) {
             nrg_layout s;
             s.tracks = {{320, 0, false, "USABC0100001", 0x02}, {300, 40, false, "", 0x01}, {310, 75, false, "", 0x08}};
             s.mcn = "0123456789012";
             s.with_text = true;
             s.text = cd_text_packs({{0x80, 0, "Round Trip"}, {0x81, 0, "A Band"}, {0x80, 1, "One"},
                                     {0x80, 2, "Two"}, {0x80, 3, "Three"}},
                                    3);
             s.seed = 63;
             const nrg_image nrg = nrg_build(s);
             write_bytes(f + "/disc.nrg", nrg.file);
             std::vector<image_bytes> tracks;
             for (size_t t = 0; t + 1 < nrg.starts.size(); ++t)
                 tracks.push_back(slice(nrg.disc, uint32_t(nrg.starts[t]), uint32_t(nrg.starts[t + 1])));
             return std::pair{std::string("disc.nrg"), tracks};
         }},
    };
}

void PrintTo(const round_trip_case& c, std::ostream* os)
{
    *os << c.label;
}

class round_trip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(round_trip, disc_cue_of_a_rip_is_the_same_disc)
{
    const std::string folder = fresh_folder("round_trip_" + std::string(GetParam().label).substr(0, 3));
    const auto [image, tracks] = GetParam().build(folder);
    const std::string first = "D:=" + folder + "/" + image, second = "D:=" + folder + "/one/disc.cue";

    const program_run rip_one = run_program(CDACONV, {"-q", "--drive", first, "--all", "D:", folder + "/one",
                                                      "--format", "flac"});
    ASSERT_EQ(rip_one.exit_code, 0) << rip_one.err;
    const program_run rip_two = run_program(CDACONV, {"-q", "--drive", second, "--all", "D:", folder + "/two",
                                                      "--format", "flac"});
    ASSERT_EQ(rip_two.exit_code, 0) << rip_two.err;

    for (size_t t = 0; t < tracks.size(); ++t) {
        const std::string name = "/Track0" + std::to_string(t + 1) + ".flac";
        sound_file one, two;
        ASSERT_TRUE(read_sound_file(folder + "/one" + name, one)) << name;
        ASSERT_TRUE(read_sound_file(folder + "/two" + name, two)) << name;
        EXPECT_TRUE(one.samples == samples_of(tracks[t])) << name << " of the image";
        EXPECT_TRUE(two.samples == one.samples) << name << " of its disc.cue";
    }
    // The sheet names the tracks' files alike in both rips.
    const std::string sheet = text_of(folder + "/one/disc.cue");
    EXPECT_EQ(text_of(folder + "/two/disc.cue"), sheet);
    for (const char* part : {"CATALOG 0123456789012\n", "TITLE \"Round Trip\"\n", "PERFORMER \"A Band\"\n",
                             "ISRC USABC0100001\n", "TITLE \"One\"\n", "INDEX 00 ", "FLAGS DCP\n"})
        EXPECT_NE(sheet.find(part), std::string::npos) << part << " in\n" << sheet;

    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"--drive", first, "--info", "D:"};
        if (json)
            args.push_back("--json");
        const program_run of_image = run_program(CDACONV, args);
        args[1] = second;
        const program_run of_sheet = run_program(CDACONV, args);
        ASSERT_EQ(of_image.exit_code, 0) << of_image.err;
        ASSERT_EQ(of_sheet.exit_code, 0) << of_sheet.err;
        EXPECT_EQ(of_sheet.out, of_image.out);
    }
}

INSTANTIATE_TEST_SUITE_P(images, round_trip, ::testing::ValuesIn(round_trip_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.label).substr(0, 3); });

}  // namespace
