// Hostile text on a disc: a cdrdao TOC whose octal escapes put NUL, control
// characters, line ends and ill-formed UTF-8 into its titles and an ISRC.
// Each reaches --info, --json, the rip log, disc.cue and FLAC's comments
// (as metaflac lists them) cleaned alike, and the rip succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/image_writers.h"
#include "tests/support/test_files.h"

namespace {

#define FFFD "\xEF\xBF\xBD"

struct hostile_title {
    const char* name;
    const char* toc;       // the title as the TOC writes it
    const char* expected;  // what every output shows
};

// Controls are dropped, a run of tabs and line ends is one space; each
// maximal ill-formed subpart of a sequence is one U+FFFD (as Unicode's
// practice for replacement, and Python's decoder, have it).
const hostile_title titles[] = {
    {"a NUL", "A\\000B", "AB"},
    {"a terminal's escape sequence and a bell", "\\033[2J\\007Red", "[2JRed"},
    {"a line end forging a verdict", "X\\012  verdict:   accurate (v2, confidence 9)",
     "X   verdict:   accurate (v2, confidence 9)"},
    {"a carriage return and a tab", "A\\015\\011B", "A B"},
    {"a C1 control", "\\302\\233x", "x"},
    {"CESU-8 (a surrogate pair)", "\\355\\240\\200\\355\\260\\200", FFFD FFFD FFFD FFFD FFFD FFFD},
    {"an overlong form", "\\340\\200\\257", FFFD FFFD FFFD},
    {"a value above U+10FFFF", "\\364\\220\\200\\200", FFFD FFFD FFFD FFFD},
    {"U+FFFF", "A\\357\\277\\277", "A" FFFD},
};
constexpr size_t track_count = std::size(titles);

std::string write_hostile_toc(const std::string& folder)
{
    const image_bytes audio = byte_swapped(seeded_audio(75 * track_count, 5));
    std::ofstream(folder + "/data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size()));
    std::ostringstream toc;
    toc << "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n  LANGUAGE 0 {\n    TITLE \"Album\"\n  }\n}\n";
    for (size_t i = 0; i < track_count; ++i) {
        toc << "TRACK AUDIO\n";
        if (i == 0)
            toc << "ISRC \"US\\012BC010000\"\n";  // 12 characters, one a line end
        toc << "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"" << titles[i].toc << "\"\n  }\n}\n"
            << "FILE \"data.bin\" 00:0" << i << ":00 00:01:00\n";
    }
    std::ofstream(folder + "/disc.toc") << toc.str();
    return folder + "/disc.toc";
}

// Track `i`'s title in --json's output, as Python's JSON reader reads it.
std::string json_title(const std::string& json, size_t i)
{
    const program_run run = run_program(
        "python3", {"-c",
                    "import json, sys; t = json.loads(sys.argv[1])['tracks'][int(sys.argv[2])];"
                    "sys.stdout.buffer.write(t['title'].encode()); print('|' + str('isrc' in t))",
                    json, std::to_string(i)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
}

// Whether `text` holds a control character other than the line end.
bool has_control(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\n') || u == 0x7F;
    });
}

class cdaconv_hostile_text : public cdaconv_folders {};

TEST_F(cdaconv_hostile_text, is_cleaned_alike_in_every_output)
{
    const std::string toc = write_hostile_toc(folder);

    const program_run json = run_program(CDACONV, {"-d", toc, "--info", "--json"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // The ISRC with a line end is left out, in one warning line.
    EXPECT_NE(json.err.find("ISRC"), std::string::npos) << json.err;
    EXPECT_EQ(std::count(json.err.begin(), json.err.end(), '\n'), 1) << json.err;
    const program_run listing = run_program(CDACONV, {"-d", toc, "--info"});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    EXPECT_FALSE(has_control(listing.out)) << listing.out;

    const program_run rip = run_program(CDACONV, {"-q", "-d", toc, "--all", out, "--format", "flac"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    const std::vector<uint8_t> log_bytes = read_file(out + "/rip.log");
    const std::string log(log_bytes.begin(), log_bytes.end());
    EXPECT_FALSE(has_control(log)) << log;
    const std::vector<uint8_t> cue_bytes = read_file(out + "/disc.cue");
    const std::string cue(cue_bytes.begin(), cue_bytes.end());
    EXPECT_FALSE(has_control(cue)) << cue;
    EXPECT_EQ(cue.find("ISRC"), std::string::npos) << cue;
    // cdaconv reads its own sheet back, titles and all.
    const program_run again = run_program(CDACONV, {"-d", out + "/disc.cue", "--info", "--json"});
    ASSERT_EQ(again.exit_code, 0) << again.err;

    for (size_t i = 0; i < track_count; ++i) {
        SCOPED_TRACE(titles[i].name);
        const std::string expected = std::string(titles[i].expected) + "|" + "False" + "\n";
        EXPECT_EQ(json_title(json.out, i), expected);
        EXPECT_EQ(json_title(again.out, i), expected);
        EXPECT_NE(log.find(std::string("  title:      ") + titles[i].expected + "\n"), std::string::npos) << log;
        char name[16];
        std::snprintf(name, sizeof name, "Track%02zu.flac", i + 1);
        const program_run tags =
            run_program("metaflac", {"--no-utf8-convert", "--show-tag=TITLE", out + "/" + name});
        ASSERT_EQ(tags.exit_code, 0) << tags.err;
        EXPECT_EQ(tags.out, std::string("TITLE=") + titles[i].expected + "\n");
    }

    const program_run verified = run_program(CDACONV, {"--verify-log", out + "/rip.log"});
    EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
}

// A --tag value that is not UTF-8 (Latin-1 from a shell in another
// locale) is refused before any track is read, naming the option.
TEST_F(cdaconv_hostile_text, a_tag_not_in_utf8_is_refused_at_once)
{
    const std::string toc = write_hostile_toc(folder);
    for (const char* value : {"ALBUM=Caf\xE9", "ALBUM=\xED\xA0\x80", "ALBUM=A\xEF\xBF\xBF"}) {
        SCOPED_TRACE(value);
        const program_run run =
            run_program(CDACONV, {"-q", "-d", toc, "--all", out, "--format", "flac", "--tag", value});
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                  "cdaconv: --tag needs a VALUE in UTF-8 (a FLAC comment holds nothing else)\n");
        EXPECT_TRUE(folder_entries(out).empty());
    }
}

}  // namespace
