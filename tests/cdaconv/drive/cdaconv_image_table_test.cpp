// Disc images as Nero and cdrdao write them, each ripped whole with
// cdaconv --all: every row gives each audio track's exact bytes, as the
// generator laid them out, or exit status 1 and the one line that says why.
// The lines an image is read with (a name read as another, damaged CD-Text
// left out) reach standard error and the rip log.
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/image_writers.h"
#include "tests/support/param_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/cd_geometry.h"

namespace {

namespace fs = std::filesystem;

// Parent folders are made first, so a row can write to a nested name such as "/rip/data.bin" at
// once. The stream is a temporary that closes at the end of its statement, so the bytes are on
// disk before cdaconv starts.
void write_bytes(const std::string& path, const image_bytes& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The text is copied by iterator, so a NUL inside the string reaches the file like any other byte.
// The rows about NUL bytes depend on this.
void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, image_bytes(text.begin(), text.end()));
}

// The range is half-open and counted in sectors: slice(disc, 320, 650) gives 330 sectors, and a
// following slice can begin at 650 without overlap. `end` must not pass the disc's last sector,
// since nothing checks it here.
image_bytes slice(const image_bytes& disc, uint32_t first, uint32_t end)
{
    return image_bytes(disc.begin() + long(first) * cd_sector_bytes, disc.begin() + long(end) * cd_sector_bytes);
}

image_bytes joined(std::vector<image_bytes> parts)
{
    image_bytes all;
    for (const image_bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What a row expects of the rip.
struct image_outcome {
    std::string image;                  // the drive's source, from the row's folder
    std::vector<image_bytes> tracks;    // audio track n's bytes at [n - 1]; empty for a data track
    std::string refusal;                // part of the one line of a refused image
    std::string note;                   // a line expected on stderr and in the rip log
    std::string cwd;                    // the folder cdaconv runs in, from the row's folder
    std::vector<std::string> not_in_cue = {};  // commands the rip's disc.cue must not hold
};

// The label names both the test case and its folder, so two rows must not share one. `build` runs
// inside the test: it writes the row's files into that folder and returns what the rip should
// give.
struct image_row {
    const char* label;
    std::function<image_outcome(const std::string& folder)> build;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// image_row. Without it a failing row would be printed as raw object bytes.
void PrintTo(const image_row& row, std::ostream* os)
{
    *os << row.label;
}

// The tracks of a generated Nero image as a rip gives them: from each
// track's INDEX 01 to the next's.
image_outcome nrg_row(const std::string& folder, const nrg_layout& layout, const std::string& note = {})
{
    const nrg_image nrg = nrg_build(layout);
    write_bytes(folder + "/disc.nrg", nrg.file);
    image_outcome o{"disc.nrg", {}, {}, note, {}};
    // Entry t + 1 of `starts` closes track t, so the list holds one more entry than the tracks it
    // yields. A gap before a track therefore counts with the track before it. Writing the test as
    // t + 1 < size also keeps an empty list from wrapping round.
    for (size_t t = 0; t + 1 < nrg.starts.size(); ++t)
        o.tracks.push_back(layout.tracks[t].data ? image_bytes{}
                                               : slice(nrg.disc, uint32_t(nrg.starts[t]), uint32_t(nrg.starts[t + 1])));
    return o;
}

// The layout most Nero rows start from; they take a copy and change one field. The two flags are
// independent, and the rows cover all four combinations.
nrg_layout three_tracks(bool tao, bool old_footer)
{
    nrg_layout s;
    s.tracks = {{320, 0, false, "USABC0100001"}, {300, 40, false, ""}, {310, 75, false, ""}};
    s.track_at_once = tao;
    s.old_footer = old_footer;
    s.mcn = "0123456789012";
    s.seed = 7;
    return s;
}

// Text is added to the plain disc-at-once layout. nrg_row takes the expected audio from the image
// and not from the text, so a row with damaged text still demands every track in full.
nrg_layout with_text(image_bytes text)
{
    nrg_layout s = three_tracks(false, false);
    s.with_text = true;
    s.text = std::move(text);
    return s;
}

// Rows cut this block by position: its first 18 bytes are one whole pack, and its last three
// packs, 54 bytes, are the size information.
image_bytes good_text()
{
    return cd_text_packs({{0x80, 0, "An Album"}, {0x81, 0, "A Band"}, {0x80, 1, "One"}, {0x80, 2, "Two"},
                          {0x80, 3, "Three"}},
                         3);
}

// The test looks for this text followed by a newline, so it must match the message to its end.
// `folder` has to be the same string the test puts into the --drive argument, because the message
// quotes that path.
std::string damaged_text_note(const std::string& folder, const std::string& why)
{
    return "warning: " + folder + "/disc.nrg: the CD-Text (CDTX chunk) is damaged (" + why + "); it is ignored";
}

// A cdrdao read-cd TOC: one data file of big-endian samples; tracks 2 and
// 3 (the last) begin with the INDEX 00 gap read into them, which START
// marks; CD-Text with the language map read-cd always writes.
const char* const read_cd_toc =
    "CD_DA\n\nCATALOG \"0123456789012\"\n\n"
    "CD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n\n  LANGUAGE 0 {\n"
    "    TITLE \"The \\\"Live\\\" Album\"\n    PERFORMER \"A Band\"\n"
    "    SIZE_INFO { 0,  1,  3,  0,  8,  4,  0,  0,  0,  0,  0,  0,\n"
    "                0,  0,  0,  0,  0,  0,  0,  0, 11,  0,  0,  0,\n"
    "                9,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}\n  }\n}\n\n"
    "// Track 1\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\nISRC \"USABC0100001\"\n"
    "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"One\"\n    PERFORMER \"A Band\"\n  }\n}\n"
    "FILE \"data.bin\" 0 00:04:00\n\n"
    "// Track 2\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
    "FILE \"data.bin\" 00:04:00 00:04:20\nSTART 00:00:20\n\n"
    "// Track 3\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
    "FILE \"data.bin\" 00:08:20 00:04:10\nSTART 00:00:30\n";

// The disc of read_cd_toc: 300 + 320 + 310 sectors; tracks start at 0,
// 320 and 650; the lead-out at 930.
image_bytes read_cd_disc()
{
    // Length and seed are fixed here so that separate callers, the disc id test among them, work
    // with the same disc.
    return seeded_audio(930, 21);
}

// The boundaries follow from the TOC's times at 75 sectors a second. Track 2's data begins at
// 00:04:00, sector 300, and START adds 20, giving 320; track 3's begins at 00:08:20, sector 620,
// and START adds 30, giving 650. The gap sectors stay at the end of the preceding track.
image_outcome read_cd_tracks(const image_bytes& disc, const std::string& image)
{
    return {image, {slice(disc, 0, 320), slice(disc, 320, 650), slice(disc, 650, 930)}, {}, {}, {}};
}

// The track list stays empty because the test returns after checking the refusal and never reaches
// the tracks.
image_outcome refused(const std::string& image, const std::string& line)
{
    return {image, {}, line, {}, {}};
}

std::vector<image_row> image_rows()
{
    return {
        // Nero images.
        {"nrg disc-at-once", [](const std::string& f) { return nrg_row(f, three_tracks(false, false)); }},
        {"nrg disc-at-once old footer", [](const std::string& f) { return nrg_row(f, three_tracks(false, true)); }},
        {"nrg old footer without the lead-in's gap",
         [](const std::string& f) {
             nrg_layout s = three_tracks(false, true);
             s.lead_in = 0;
             return nrg_row(f, s);
         }},
        {"nrg track-at-once gaps read as silence",
         [](const std::string& f) { return nrg_row(f, three_tracks(true, false)); }},
        {"nrg track-at-once old footer", [](const std::string& f) { return nrg_row(f, three_tracks(true, true)); }},
        {"nrg hidden first track audio",
         [](const std::string& f) {
             nrg_layout s = three_tracks(false, false);
             s.tracks[0].pregap = 60;
             return nrg_row(f, s);
         }},
        {"nrg data track first",
         [](const std::string& f) {
             nrg_layout s = three_tracks(false, false);
             s.tracks[0].data = true;
             return nrg_row(f, s);
         }},
        {"nrg of 80 tracks",
         [](const std::string& f) {
             nrg_layout s;
             for (uint32_t t = 0; t < 80; ++t)
                 s.tracks.push_back({4 + t % 3, t % 2, false, ""});
             return nrg_row(f, s);
         }},
        {"nrg with cd-text", [](const std::string& f) { return nrg_row(f, with_text(good_text())); }},
        {"nrg cd-text of one pack",
         [](const std::string& f) {
             const image_bytes t = good_text();
             return nrg_row(f, with_text(image_bytes(t.begin(), t.begin() + 18)),
                            damaged_text_note(f, "packs without their size information"));
         }},
        {"nrg cd-text without size information",
         [](const std::string& f) {
             const image_bytes t = good_text();
             return nrg_row(f, with_text(image_bytes(t.begin(), t.end() - 3 * 18)),
                            damaged_text_note(f, "packs without their size information"));
         }},
        {"nrg cd-text not whole packs",
         [](const std::string& f) {
             image_bytes t = good_text();
             t.resize(t.size() + 7, 0);
             return nrg_row(f, with_text(t),
                            damaged_text_note(f, "a length of " + std::to_string(t.size()) +
                                                     " bytes, not whole 18-byte packs"));
         }},
        {"nrg footer outside the file",
         [](const std::string& f) {
             image_bytes file = nrg_build(three_tracks(false, false)).file;
             for (int i = 0; i < 4; ++i)
                 file[file.size() - 8 + size_t(i)] = 0xFF;
             write_bytes(f + "/disc.nrg", file);
             return refused("disc.nrg", "damaged NRG image: the footer points outside the file's chunk list");
         }},
        {"nrg of two sessions",
         [](const std::string& f) {
             image_bytes file = nrg_build(three_tracks(false, false)).file;
             // A second SINF chunk in the place of MTYP.
             for (size_t i = 0; i + 4 <= file.size(); ++i)
                 if (std::equal(file.begin() + long(i), file.begin() + long(i) + 4, "MTYP"))
                     std::copy_n("SINF", 4, file.begin() + long(i));
             write_bytes(f + "/disc.nrg", file);
             return refused("disc.nrg", "damaged NRG image: an image of several sessions is not read");
         }},

        // cdrdao TOC files.
        {"toc of cdrdao read-cd",
         [](const std::string& f) {
             const image_bytes disc = read_cd_disc();
             write_bytes(f + "/data.bin", byte_swapped(disc));
             write_text(f + "/disc.toc", read_cd_toc);
             return read_cd_tracks(disc, "disc.toc");
         }},
        {"toc data file from the toc's folder",
         [](const std::string& f) {
             const image_bytes disc = read_cd_disc();
             write_bytes(f + "/rip/data.bin", byte_swapped(disc));
             write_bytes(f + "/elsewhere/data.bin", byte_swapped(seeded_audio(930, 99)));
             write_text(f + "/rip/disc.toc", read_cd_toc);
             image_outcome o = read_cd_tracks(disc, "rip/disc.toc");
             o.cwd = "elsewhere";
             return o;
         }},
        {"toc another machine's absolute name",
         [](const std::string& f) {
             const image_bytes disc = read_cd_disc();
             write_bytes(f + "/data.bin", byte_swapped(disc));
             std::string toc = read_cd_toc;
             for (size_t at; (at = toc.find("\"data.bin\"")) != std::string::npos;)
                 toc.replace(at, 10, "\"/media/cdrom/rips/data.bin\"");
             write_text(f + "/disc.toc", toc);
             image_outcome o = read_cd_tracks(disc, "disc.toc");
             o.note = "note: FILE \"/media/cdrom/rips/data.bin\" read as data.bin beside the sheet";
             return o;
         }},
        {"toc files per track swap wave silence",
         [](const std::string& f) {
             // Track 1: raw little-endian (SWAP), the last file's length
             // left out; track 2: a PREGAP of silence, then a WAVE file;
             // track 3: 1000 samples, then SILENCE, padded to a sector.
             const image_bytes one = seeded_audio(300, 31), two = seeded_audio(310, 32), three = seeded_audio(300, 33);
             write_bytes(f + "/01.raw", one);
             write_bytes(f + "/02.WAV", wave_file(two));
             write_bytes(f + "/03.raw", byte_swapped(three));
             write_text(f + "/disc.toc",
                        "CD_DA\nTRACK AUDIO\nFILE \"01.raw\" SWAP 0\n"
                        "TRACK AUDIO\nPREGAP 00:00:10\nAUDIOFILE \"02.WAV\" 0 00:04:10\n"
                        "TRACK AUDIO\nFILE \"03.raw\" #4 0 1000\nSILENCE 00:04:00\n");
             image_bytes third(three.begin() + 4, three.begin() + 4 + 4000);
             third.resize(4000 + 300 * 2352, 0);
             third.resize((third.size() + 2351) / 2352 * 2352, 0);
             return image_outcome{"disc.toc",
                                  {joined({one, image_bytes(10 * 2352, 0)}), two, third}, {}, {}, {}};
         }},
        {"toc data track first",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(330, 41);
             image_bytes data(size_t(200) * 2048, 0x5A);
             write_bytes(f + "/data.bin", joined({data, byte_swapped(audio)}));
             write_text(f + "/disc.toc",
                        "CD_ROM\nTRACK MODE1\nDATAFILE \"data.bin\" 00:02:50 // length in bytes: 409600\n"
                        "TRACK AUDIO\nPREGAP 00:02:00\nFILE \"data.bin\" #409600 0\n");
             return image_outcome{"disc.toc", {{}, audio}, {}, {}, {}};
         }},
        // An Enhanced CD's TOC: the closing data track stored as user data
        // after a ZERO pregap, which holds no audio of track 2.
        {"toc enhanced cd data track after a zero pregap",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(610, 42);
             write_bytes(f + "/audio.bin", byte_swapped(audio));
             write_bytes(f + "/data.bin", image_bytes(size_t(300) * 2048, 0x5A));
             write_text(f + "/disc.toc",
                        "CD_ROM_XA\nTRACK AUDIO\nFILE \"audio.bin\" 0 00:04:00\n"
                        "TRACK AUDIO\nFILE \"audio.bin\" 00:04:00 00:04:10\n"
                        "TRACK MODE1\nZERO MODE1 00:02:00\nSTART\nDATAFILE \"data.bin\" 00:04:00\n");
             return image_outcome{"disc.toc", {slice(audio, 0, 300), slice(audio, 300, 610), {}}, {}, {}, {}};
         }},

        // cue sheets.
        // EAC's sheet of an Enhanced CD: one WAVE file of the audio, the
        // data track (of a mode EAC did not learn) past its end, after the
        // session gap.
        {"cue eac enhanced cd modex data track",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(610, 43);
             write_bytes(f + "/Range.wav", wave_file(audio));
             write_text(f + "/disc.cue",
                        "FILE \"Range.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n"
                        "  TRACK 03 MODEx/2xxx\n    INDEX 01 02:40:10\n");
             return image_outcome{"disc.cue", {slice(audio, 0, 300), slice(audio, 300, 610), {}}, {}, {}, {}};
         }},
        // One track file named by each track's FILE, each at 00:00:00:
        // every FILE starts a new stretch of the disc.
        {"cue one file named by every track",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(200, 44);
             write_bytes(f + "/track.wav", wave_file(audio));
             std::string sheet;
             for (int t = 1; t <= 4; ++t)
                 sheet += "FILE \"track.wav\" WAVE\n  TRACK 0" + std::to_string(t) +
                          " AUDIO\n    INDEX 01 00:00:00\n";
             write_text(f + "/disc.cue", sheet);
             return image_outcome{"disc.cue", {audio, audio, audio, audio}, {}, {}, {}};
         }},
        // REM SESSION 02 says the session gap lies outside the BIN: the
        // 11,400 silent sectors that end track 2 are its audio.
        {"cue session 02 after a silent tail",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(610, 45);
             const image_bytes two = joined({slice(audio, 300, 610), image_bytes(size_t(11400) * 2352, 0)});
             write_bytes(f + "/disc.bin", joined({slice(audio, 0, 300), two, seeded_audio(300, 46)}));
             write_text(f + "/disc.cue",
                        "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n"
                        "REM SESSION 02\n  TRACK 03 MODE1/2352\n    INDEX 01 02:40:10\n");
             return image_outcome{"disc.cue", {slice(audio, 0, 300), two, {}}, {}, {}, {}};
         }},
        // A FLAC file under its own type word, made by the flac tool from
        // the row's samples.
        {"cue flac file type",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(610, 51);
             write_bytes(f + "/disc.raw", audio);
             const program_run made =
                 run_program("flac", {"-s", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2",
                                      "--bps=16", "--sample-rate=44100", "-o", f + "/disc.flac", f + "/disc.raw"});
             EXPECT_EQ(made.exit_code, 0) << made.err;
             write_text(f + "/disc.cue", "FILE \"disc.flac\" FLAC\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                         "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n");
             return image_outcome{"disc.cue", {slice(audio, 0, 300), slice(audio, 300, 610)}, {}, {}, {}};
         }},
        // A catalog number or an ISRC that is none is dropped, with one
        // warning; EAC's zeros mean "none" and are dropped without one.
        {"cue catalog not 13 digits",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(300, 47);
             write_bytes(f + "/disc.bin", audio);
             write_text(f + "/disc.cue", "CATALOG 012345678901A\nFILE \"disc.bin\" BINARY\n"
                                         "  TRACK 01 AUDIO\n    ISRC USABC0100001\n    INDEX 01 00:00:00\n");
             image_outcome o{"disc.cue", {audio}, {}, {}, {}};
             o.note = "warning: " + f + "/disc.cue: CATALOG \"012345678901A\" is not 13 digits; it is left out";
             o.not_in_cue = {"CATALOG"};
             return o;
         }},
        {"cue eac zeros for no catalog and no isrc",
         [](const std::string& f) {
             const image_bytes audio = seeded_audio(300, 48);
             write_bytes(f + "/disc.bin", audio);
             write_text(f + "/disc.cue", "CATALOG 0000000000000\nFILE \"disc.bin\" BINARY\n"
                                         "  TRACK 01 AUDIO\n    ISRC 000000000000\n    INDEX 01 00:00:00\n");
             image_outcome o{"disc.cue", {audio}, {}, {}, {}};
             o.not_in_cue = {"CATALOG", "ISRC"};
             return o;
         }},
        {"toc isrc not of the isrc form",
         [](const std::string& f) {
             const image_bytes disc = read_cd_disc();
             write_bytes(f + "/data.bin", byte_swapped(disc));
             std::string toc = read_cd_toc;
             toc.replace(toc.find("USABC0100001"), 12, "12ABC0100001");
             write_text(f + "/disc.toc", toc);
             image_outcome o = read_cd_tracks(disc, "disc.toc");
             o.note = "warning: " + f + "/disc.toc: track 1's ISRC \"12ABC0100001\" is not of the form "
                      "CCXXXYYNNNNN; it is left out";
             o.not_in_cue = {"ISRC"};
             return o;
         }},
        {"toc nul byte after track",
         [](const std::string& f) {
             write_bytes(f + "/data.bin", seeded_audio(300, 1));
             write_text(f + "/disc.toc", std::string("CD_DA\nTRACK \0AUDIO\nFILE \"data.bin\" 0\n", 36));
             return refused("disc.toc", "disc.toc: line 2: a NUL byte (a TOC file is text)");
         }},
        {"toc nul byte in a file line without a length",
         [](const std::string& f) {
             write_bytes(f + "/data.bin", seeded_audio(300, 1));
             write_text(f + "/disc.toc", std::string("CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0\0\n", 36));
             return refused("disc.toc", "disc.toc: line 3: a NUL byte (a TOC file is text)");
         }},
        {"toc data file missing beside it",
         [](const std::string& f) {
             write_bytes(f + "/elsewhere/data.bin", seeded_audio(300, 1));
             write_text(f + "/disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0\n");
             image_outcome o = refused("disc.toc", "line 3: no file data.bin beside the TOC file");
             o.cwd = "elsewhere";
             return o;
         }},
        {"toc longer than its file",
         [](const std::string& f) {
             write_bytes(f + "/data.bin", seeded_audio(300, 1));
             write_text(f + "/disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:04:01\n");
             return refused("disc.toc", "line 3: data.bin holds 705600 bytes from byte 0; the TOC reads 707952");
         }},
    };
}

class image_table : public ::testing::TestWithParam<image_row> {};

TEST_P(image_table, rips_the_discs_audio_or_refuses_in_one_line)
{
    const image_row& row = GetParam();
    const std::string folder = fresh_folder("image_table_" + param_name(row.label));
    const std::string out = folder + "/out";
    const image_outcome want = row.build(folder);
    const fs::path was = fs::current_path();
    fs::create_directories(folder + "/" + want.cwd);
    fs::current_path(folder + "/" + want.cwd);
    const program_run run = run_program(CDACONV, {"--drive", "D:=" + folder + "/" + want.image, "--all", "D:", out});
    fs::current_path(was);

    if (!want.refusal.empty()) {
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find(want.refusal), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(out)) << "nothing left behind";
        return;
    }
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (size_t t = 0; t < want.tracks.size(); ++t) {
        const std::string name = (t < 9 ? "Track0" : "Track") + std::to_string(t + 1) + ".wav";
        if (want.tracks[t].empty()) {
            EXPECT_FALSE(fs::exists(out + "/" + name)) << "data track " << t + 1;
            continue;
        }
        sound_file got;
        ASSERT_TRUE(read_sound_file(out + "/" + name, got)) << name;
        EXPECT_TRUE(got.samples == samples_of(want.tracks[t]))
            << name << ": " << got.samples.size() << " samples, " << want.tracks[t].size() / 2 << " expected";
    }
    const std::vector<uint8_t> cue_bytes = read_file(out + "/disc.cue");
    const std::string cue(cue_bytes.begin(), cue_bytes.end());
    for (const std::string& command : want.not_in_cue)
        EXPECT_EQ(cue.find(command), std::string::npos) << cue;
    const std::vector<uint8_t> log_bytes = read_file(out + "/rip.log");
    const std::string log(log_bytes.begin(), log_bytes.end());
    if (want.note.empty()) {
        EXPECT_EQ(run.err.find("note:"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("warning:"), std::string::npos) << run.err;
    } else {
        EXPECT_NE(run.err.find(want.note + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(want.note), run.err.rfind(want.note)) << "once";
        EXPECT_NE(log.find(want.note), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(images, image_table, ::testing::ValuesIn(image_rows()),
                         [](const auto& param_info) { return param_name(param_info.param.label); });

}  // namespace

namespace {

// The published disc ids of an audio disc whose tracks start at `starts`
// (logical sectors) and whose lead-out is `lead_out`: AccurateRip's
// "nnn-aaaaaaaa-bbbbbbbb-ffffffff" with the freedb id as its last part.
std::string published_ids(const std::vector<uint32_t>& starts, uint32_t lead_out)
{
    // For starts 0, 320, 650 and lead-out 930, `a` is 930 + 970 = 1900, and `b` is 930 * 4 + 1 +
    // 640 + 1950 = 6311. A start of 0 counts as 1 in `b`.
    uint32_t a = lead_out, b = lead_out * uint32_t(starts.size() + 1), digits = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        a += starts[i];
        b += std::max(starts[i], 1u) * uint32_t(i + 1);
        // The 150 sectors are the two seconds before logical sector 0. The example's starts fall
        // at seconds 2, 6 and 10, whose digits add up to 2 + 6 + 1 = 9.
        for (uint32_t seconds = (starts[i] + 150) / 75; seconds > 0; seconds /= 10)
            digits += seconds % 10;
    }
    // Each time is rounded down to whole seconds before the subtraction: 14 - 2 = 12 here, which
    // makes the freedb id 09000c03. `starts` must not be empty.
    const uint32_t length = (lead_out + 150) / 75 - (starts[0] + 150) / 75;
    const uint32_t freedb = (digits % 255) << 24 | length << 8 | uint32_t(starts.size());
    char id[64];
    std::snprintf(id, sizeof id, "%03zu-%08x-%08x-%08x", starts.size(), a, b, freedb);
    return id;
}

// With START on its last track the lead-out is where the data ends, so the
// disc ids are those of the tracks' true layout.
TEST(image_table_ids, read_cd_toc_ids_follow_its_true_lead_out)
{
    const std::string folder = fresh_folder("image_table_ids");
    write_bytes(folder + "/data.bin", byte_swapped(read_cd_disc()));
    write_text(folder + "/disc.toc", read_cd_toc);
    const program_run run = run_program(CDACONV, {"--drive", "D:=" + folder + "/disc.toc", "--info", "D:"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // A lead-out 30 sectors too late, at 960, would turn the first sum from 1900 into 1930 and
    // change the second as well, while the freedb part would stay the same. The newline makes the
    // id end its line.
    EXPECT_NE(run.out.find("AccurateRip disc id: " + published_ids({0, 320, 650}, 930) + "\n"), std::string::npos)
        << run.out;
}

}  // namespace

namespace {

// A TOC's START, a Nero image's INDEX 00 offsets and a track-at-once
// image's gaps are the pregaps: the listing finds them from the image's
// indexes, and the rip's disc.cue writes each as INDEX 00 at the end of
// the file before, under its freedb id.
TEST(image_table_gaps, toc_and_nrg_pregaps_reach_the_listing_and_disc_cue)
{
    const struct {
        const char* image;
        const char* gaps;       // the listing's line
        const char* index_two;  // track 2's INDEX 00 in Track01.wav
        const char* index_three;
        std::vector<uint32_t> starts;  // the tracks' INDEX 01, for the freedb id
        uint32_t lead_out;
    } cases[] = {
        // read_cd_toc: START 00:00:20 in track 2 (at 300), 00:00:30 in track 3 (at 620).
        {"disc.toc", "gap detection: done, pregaps: track 2 00:00.20, track 3 00:00.30\n",
         "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\nFILE \"Track02.wav\" WAVE\n    INDEX 01 00:00:00\n",
         "  TRACK 03 AUDIO\n    INDEX 00 00:04:00\nFILE \"Track03.wav\" WAVE\n    INDEX 01 00:00:00\n",
         {0, 320, 650}, 930},
        // three_tracks: 320 sectors, then 40 of pregap and 300, then 75 and 310.
        {"disc.nrg", "gap detection: done, pregaps: track 2 00:00.40, track 3 00:01.00\n",
         "  TRACK 02 AUDIO\n    INDEX 00 00:04:20\nFILE \"Track02.wav\" WAVE\n    INDEX 01 00:00:00\n",
         "  TRACK 03 AUDIO\n    INDEX 00 00:04:00\nFILE \"Track03.wav\" WAVE\n    INDEX 01 00:00:00\n",
         {0, 360, 735}, 1045},
        // Track-at-once: the burner's 150 sectors before each later track.
        {"tao.nrg", "gap detection: done, pregaps: track 2 00:02.00, track 3 00:02.00\n",
         "  TRACK 02 AUDIO\n    INDEX 00 00:04:20\nFILE \"Track02.wav\" WAVE\n    INDEX 01 00:00:00\n",
         "  TRACK 03 AUDIO\n    INDEX 00 00:04:00\nFILE \"Track03.wav\" WAVE\n    INDEX 01 00:00:00\n",
         {0, 470, 920}, 1230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string folder = fresh_folder(std::string("image_table_gaps_") + c.image);
        write_bytes(folder + "/data.bin", byte_swapped(read_cd_disc()));
        write_text(folder + "/disc.toc", read_cd_toc);
        write_bytes(folder + "/disc.nrg", nrg_build(three_tracks(false, false)).file);
        write_bytes(folder + "/tao.nrg", nrg_build(three_tracks(true, false)).file);
        const std::string drive = "D:=" + folder + "/" + c.image;
        const program_run info = run_program(CDACONV, {"--drive", drive, "--info", "D:"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find(c.gaps), std::string::npos) << info.out;
        const program_run rip = run_program(CDACONV, {"-q", "--drive", drive, "--all", "D:", folder + "/out"});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        const std::vector<uint8_t> sheet_bytes = read_file(folder + "/out/disc.cue");
        const std::string sheet(sheet_bytes.begin(), sheet_bytes.end());
        EXPECT_NE(sheet.find(c.index_two), std::string::npos) << sheet;
        EXPECT_NE(sheet.find(c.index_three), std::string::npos) << sheet;
        // The freedb id in upper case, as other rippers write REM DISCID.
        std::string freedb = published_ids(c.starts, c.lead_out).substr(22);
        for (char& ch : freedb)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(sheet.rfind("REM DISCID " + freedb + "\n", 0), 0u) << sheet;
    }
}

}  // namespace

namespace {

// A TOC's flags: the listing and its JSON show each track's, and the rip's
// disc.cue writes them as FLAGS.
TEST(image_table_flags, toc_flags_reach_the_listing_and_disc_cue)
{
    const std::string folder = fresh_folder("image_table_flags");
    write_bytes(folder + "/data.bin", byte_swapped(seeded_audio(600, 49)));
    write_text(folder + "/disc.toc", "CD_DA\nTRACK AUDIO\nCOPY\nFOUR_CHANNEL_AUDIO\nFILE \"data.bin\" 0 00:04:00\n"
                                     "TRACK AUDIO\nPRE_EMPHASIS\nFILE \"data.bin\" 00:04:00 00:04:00\n");
    const std::string drive = "D:=" + folder + "/disc.toc";
    const program_run info = run_program(CDACONV, {"--drive", drive, "--info", "D:"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("Track 1\n  copy permitted: yes\n  four channels: yes\nTrack 2\n  pre-emphasis: yes\n"),
              std::string::npos)
        << info.out;
    const program_run json = run_program(CDACONV, {"--drive", drive, "--info", "--json", "D:"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("\"pre_emphasis\": false, \"copy_permitted\": true, \"four_channel\": true"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"pre_emphasis\": true, \"copy_permitted\": false, \"four_channel\": false"),
              std::string::npos)
        << json.out;
    const program_run rip = run_program(CDACONV, {"-q", "--drive", drive, "--all", "D:", folder + "/out"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    const std::vector<uint8_t> sheet_bytes = read_file(folder + "/out/disc.cue");
    const std::string sheet(sheet_bytes.begin(), sheet_bytes.end());
    EXPECT_NE(sheet.find("  TRACK 01 AUDIO\n    FLAGS DCP 4CH\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("  TRACK 02 AUDIO\n    FLAGS PRE\n"), std::string::npos) << sheet;
}

}  // namespace

namespace {

// INDEX 02 and later, of a cue sheet and of a TOC laid out alike: track 1
// with INDEX 02 at sector 95; track 2 with its pregap from 225, INDEX 01 at
// 300, 02 at 375, 03 at 460; the lead-out at 600. The listing shows them,
// its JSON gives every index, and disc.cue writes them in each track's file.
TEST(image_table_indexes, later_indexes_reach_the_listing_and_disc_cue)
{
    const std::string folder = fresh_folder("image_table_indexes");
    const image_bytes audio = seeded_audio(600, 50);
    write_bytes(folder + "/disc.bin", audio);
    write_bytes(folder + "/data.bin", byte_swapped(audio));
    write_text(folder + "/disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "    INDEX 02 00:01:20\n  TRACK 02 AUDIO\n    INDEX 00 00:03:00\n"
                                     "    INDEX 01 00:04:00\n    INDEX 02 00:05:00\n    INDEX 03 00:06:10\n");
    write_text(folder + "/disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:03:00\nINDEX 00:01:20\n"
                                     "TRACK AUDIO\nFILE \"data.bin\" 00:03:00 00:05:00\nSTART 00:01:00\n"
                                     "INDEX 00:01:00\nINDEX 00:02:10\n");
    for (const char* image : {"disc.cue", "disc.toc"}) {
        SCOPED_TRACE(image);
        const std::string drive = "D:=" + folder + "/" + image;
        const program_run info = run_program(CDACONV, {"--drive", drive, "--info", "D:"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find("Track 1\n  index 02:   00:01.20 after INDEX 01\nTrack 2\n"
                                "  index 02:   00:01.00 after INDEX 01\n  index 03:   00:02.10 after INDEX 01\n"),
                  std::string::npos)
            << info.out;
        const program_run json = run_program(CDACONV, {"--drive", drive, "--info", "--json", "D:"});
        ASSERT_EQ(json.exit_code, 0) << json.err;
        EXPECT_NE(json.out.find("\"indexes\": [{\"index\": 1, \"sector\": 0}, {\"index\": 2, \"sector\": 95}]"),
                  std::string::npos)
            << json.out;
        EXPECT_NE(json.out.find("\"indexes\": [{\"index\": 0, \"sector\": 225}, {\"index\": 1, \"sector\": 300}, "
                                "{\"index\": 2, \"sector\": 375}, {\"index\": 3, \"sector\": 460}]"),
                  std::string::npos)
            << json.out;
        const std::string out = folder + "/out_" + image;
        const program_run rip = run_program(CDACONV, {"-q", "--drive", drive, "--all", "D:", out});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        const std::vector<uint8_t> sheet_bytes = read_file(out + "/disc.cue");
        const std::string sheet(sheet_bytes.begin(), sheet_bytes.end());
        EXPECT_NE(sheet.find("  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    INDEX 02 00:01:20\n"
                             "  TRACK 02 AUDIO\n    INDEX 00 00:03:00\nFILE \"Track02.wav\" WAVE\n"
                             "    INDEX 01 00:00:00\n    INDEX 02 00:01:00\n    INDEX 03 00:02:10\n"),
                  std::string::npos)
            << sheet;
    }
}

}  // namespace
