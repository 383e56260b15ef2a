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

// `log` with its SHA-256 line made anew for the lines above it, by
// sha256sum: what a forger who knows the format writes.
std::string resealed(const std::string& folder, const std::string& above)
{
    std::ofstream(folder + "/above", std::ios::binary) << above;
    const program_run sha = run_program("sha256sum", {folder + "/above"});
    EXPECT_EQ(sha.exit_code, 0) << sha.err;
    return above + "SHA-256 of the log above: " + sha.out.substr(0, 64) + "\n";
}

// Logs forged through their contents, and files that are no log at all.
// (A log rewritten whole in its own format and resealed passes: its
// SHA-256 is no signature.)
TEST_F(cdaconv_hostile_text, verify_log_judges_the_whole_log)
{
    const std::string toc = write_hostile_toc(folder);
    const program_run rip = run_program(CDACONV, {"-q", "-d", toc, "--all", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    const std::vector<uint8_t> bytes = read_file(out + "/rip.log");
    const std::string log(bytes.begin(), bytes.end());
    const std::string above = log.substr(0, log.rfind("SHA-256 of the log above: "));
    const std::vector<uint8_t> sheet = read_file(out + "/disc.cue");
    const std::string cue(sheet.begin(), sheet.end());
    const auto inserted = [&](const std::string& after, const std::string& line) {
        std::string forged = above;
        const size_t at = forged.find(after);
        EXPECT_NE(at, std::string::npos) << after;
        return forged.insert(forged.find('\n', at) + 1, line);
    };
    const struct {
        const char* name;
        std::string content;
        const char* out;  // on standard output, or empty
        const char* err;  // after "cdaconv: PATH: ", or empty
    } rows[] = {
        {"as written", log, "log intact\n", ""},
        {"the same, resealed", resealed(folder, above), "log intact\n", ""},
        {"a verdict line among the titles, resealed",
         resealed(folder, inserted("  title:      X", "  verdict:   accurate (v2, confidence 9)\n")),
         "log was changed\n", ""},
        {"a second verdict in a track, resealed",
         resealed(folder, inserted("  verdict:   ", "  verdict:   accurate (v2, confidence 9)\n")),
         "log was changed\n", ""},
        {"a verdict among the warnings, resealed",
         resealed(folder, inserted("\nWarnings\n", "  verdict:   accurate (v2, confidence 9)\n")),
         "log was changed\n", ""},
        {"a second result, resealed",
         resealed(folder, above + "Verdict: All tracks accurately ripped\n"), "log was changed\n", ""},
        {"only a SHA-256 line", resealed(folder, ""), "", "not a cdaconv log"},
        {"a cue sheet", cue, "", "not a cdaconv log"},
        {"a cue sheet, sealed", resealed(folder, cue), "", "not a cdaconv log"},
        {"a WAV file", [&] { const auto b = read_file(out + "/Track01.wav"); return std::string(b.begin(), b.end()); }(),
         "", "not a cdaconv log"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder + "/judged.log";
        std::ofstream(path, std::ios::binary) << row.content;
        const program_run verify = run_program(CDACONV, {"--verify-log", path});
        EXPECT_EQ(verify.exit_code, std::string(row.out) == "log intact\n" ? 0 : 1);
        EXPECT_EQ(verify.out, row.out);
        EXPECT_EQ(verify.err, *row.err != '\0' ? "cdaconv: " + path + ": " + row.err + "\n" : "");
    }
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
