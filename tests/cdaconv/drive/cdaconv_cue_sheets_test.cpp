// Cue sheets as burners, rippers and cdrdao's toc2cue write them, one row
// each: the disc cdaconv lists (track numbers, starts, lead-out) and the
// audio of every track it rips, checked against the generator's own bytes
// laid out by hand; or exit 1 and the one line that says why.
#include "tests/cdaconv/cdaconv_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/cd_geometry.h"
#include "tests/support/param_name.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;
constexpr size_t sector = cd_sector_bytes;

// `n` bytes of noise from `seed`: every file of a row has its own seed, so
// audio taken from the wrong file or the wrong byte shows.
bytes noise(uint32_t seed, size_t n)
{
    bytes b(n);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& x : b) {
        state = state * 1103515245u + 12345u;
        x = static_cast<uint8_t>(state >> 16);
    }
    return b;
}

bytes cat(const std::vector<bytes>& parts)
{
    bytes b;
    for (const bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Sectors [first, first + count) of `b`, in 2352-byte sectors; past its end
// zeros, as a burner pads a file's partial last sector.
bytes sectors(const bytes& b, size_t first, size_t count)
{
    bytes out(count * sector, 0);
    for (size_t i = 0; i < out.size() && first * sector + i < b.size(); ++i)
        out[i] = b[first * sector + i];
    return out;
}

bytes zeros(size_t sector_count)
{
    return bytes(sector_count * sector, 0);
}

void put32(bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A RIFF WAVE file of 16-bit 44.1 kHz stereo PCM around `pcm` (of any length).
bytes wave(const bytes& pcm)
{
    bytes b = {'R', 'I', 'F', 'F'};
    put32(b, uint32_t(36 + pcm.size()));
    for (char c : std::string("WAVEfmt "))
        b.push_back(uint8_t(c));
    put32(b, 16);
    put32(b, 1 | 2u << 16);
    put32(b, 44100);
    put32(b, 176400);
    put32(b, 4 | 16u << 16);
    for (char c : std::string("data"))
        b.push_back(uint8_t(c));
    put32(b, uint32_t(pcm.size()));
    return cat({b, pcm});
}

std::string text_of(const bytes& b)
{
    return std::string(b.begin(), b.end());
}

// `text` (ASCII or UTF-8 of two-byte characters) as UTF-16 with its byte-order mark.
std::string utf16(const std::string& text, bool little)
{
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if ((c & 0xE0) == 0xC0 && i + 1 < text.size())
            c = (c & 0x1F) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F);
        out += little ? std::string{char(c & 0xFF), char(c >> 8)} : std::string{char(c >> 8), char(c & 0xFF)};
    }
    return out;
}

// A number of at least two digits.
std::string two(size_t n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// mm:ss:ff of a count of sectors.
std::string msf(size_t s)
{
    return two(s / 75 / 60) + ":" + two(s / 75 % 60) + ":" + two(s % 75);
}

struct image_file {
    std::string name;
    bytes content;
};

struct expected_track {
    expected_track(int n, int32_t s, bool a, bytes p) : number(n), start(s), audio(a), pcm(std::move(p)) {}
    int number;
    int32_t start;
    bool audio;
    bytes pcm;           // the track's audio as --all writes it
    bool fails = false;  // --all reports the track failed (see the row's line)
};

struct sheet_case {
    std::string label;
    std::string sheet;                // written as disc.cue; @DIR@ stands for its folder
    std::vector<image_file> files;    // written beside it
    std::vector<expected_track> tracks;
    int32_t lead_out = 0;
    std::string note;                 // a line on stderr and in rip.log
    // A refused sheet (no tracks above): converting `refused_track` alone
    // exits 1 with one line holding `line`. With tracks, a line --all prints.
    int refused_track = 0;
    std::string line;
    std::vector<std::string> environment;  // of the --all run
};

void PrintTo(const sheet_case& c, std::ostream* os)
{
    *os << c.label;
}

sheet_case row(std::string label, std::string sheet, std::vector<image_file> files,
               std::vector<expected_track> tracks = {}, int32_t lead_out = 0)
{
    sheet_case c;
    c.label = std::move(label);
    c.sheet = std::move(sheet);
    c.files = std::move(files);
    c.tracks = std::move(tracks);
    c.lead_out = lead_out;
    return c;
}

// A disc of one BIN holding tracks of `lengths` sectors, with `header` before
// the FILE line and `per_track` inside each TRACK.
sheet_case single_bin(std::string label, const std::vector<size_t>& lengths, const std::string& header,
                      const std::string& per_track, uint32_t seed)
{
    size_t total = 0;
    for (size_t n : lengths)
        total += n;
    const bytes bin = noise(seed, total * sector);
    sheet_case c = row(std::move(label), header + "FILE \"disc.bin\" BINARY\n", {{"disc.bin", bin}}, {}, int32_t(total));
    size_t at = 0;
    for (size_t t = 0; t < lengths.size(); ++t) {
        c.sheet += "  TRACK " + two(t + 1) + " AUDIO\n" + per_track + "    INDEX 01 " + msf(at) + "\n";
        c.tracks.push_back({int(t + 1), int32_t(at), true, sectors(bin, at, lengths[t])});
        at += lengths[t];
    }
    return c;
}

std::vector<sheet_case> sheet_cases()
{
    std::vector<sheet_case> cases;

    {  // Hidden track-one audio: INDEX 00 in a file of its own, INDEX 01 in the next.
        const bytes hidden = noise(1, 100 * sector), one = noise(2, 400 * sector), two = noise(3, 300 * sector);
        cases.push_back(row("hidden track one audio in its own file",
                         "FILE \"00 - Hidden.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                         "FILE \"01 - One.wav\" WAVE\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                         "    INDEX 00 00:04:00\nFILE \"02 - Two.wav\" WAVE\n    INDEX 01 00:00:00\n",
                         {{"00 - Hidden.wav", wave(hidden)}, {"01 - One.wav", wave(one)}, {"02 - Two.wav", wave(two)}},
                         {{1, 100, true, one}, {2, 500, true, two}},
                         800));
    }
    // A data file of user data only, then the audio BIN with INDEX 00 gaps:
    // the gap counts 2352-byte sectors of the BIN, not sectors of the data file.
    for (const auto& [mode, block] : {std::pair<std::string, size_t>{"MODE1/2048", 2048}, {"MODE2/2336", 2336}}) {
        const bytes data = noise(4, 300 * block), audio = noise(5, 900 * sector);
        cases.push_back(row("data file of " + mode + " before the audio",
                         "FILE \"data.bin\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n"
                         "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
                         "  TRACK 03 AUDIO\n    INDEX 01 00:07:25\n",
                         {{"data.bin", data}, {"audio.bin", audio}},
                         {{1, 0, false, {}}, {2, 450, true, sectors(audio, 150, 400)}, {3, 850, true, sectors(audio, 550, 350)}},
                         1200));
    }
    cases.push_back(single_bin("title holding TRACK 7", {300, 200},
                               "TITLE \"THE B-SIDE TRACK 7 RECORDINGS\"\nREM TRACK 9\n", "", 6));
    {  // BIN and WAVE files that end inside a sector.
        const bytes bin = noise(7, 500 * sector + 1000);
        cases.push_back(row("bin ending inside a sector",
                         "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n",
                         {{"disc.bin", bin}},
                         {{1, 0, true, sectors(bin, 0, 300)}, {2, 300, true, sectors(bin, 300, 201)}},
                         501));
        const bytes one = noise(8, 300 * sector + 500), two = noise(9, 200 * sector + 4);
        cases.push_back(row("wave files ending inside a sector",
                         "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
                         {{"1.wav", wave(one)}, {"2.wav", wave(two)}},
                         {{1, 0, true, sectors(one, 0, 301)}, {2, 301, true, sectors(two, 0, 201)}},
                         502));
        cases.push_back(row("index beyond the padded length",
                         "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    INDEX 01 00:04:02\n",
                         {{"disc.bin", noise(10, 300 * sector + 1000)}}));
        cases.back().refused_track = 2;
        cases.back().line = "D:\\Track02.cda: the disc image ends before track 2";
    }
    {  // PREGAP silence before the INDEX 00 gap the file holds.
        const bytes bin = noise(11, 600 * sector);
        cases.push_back(row("pregap and index 00",
                         "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    PREGAP 00:01:00\n    INDEX 00 00:04:00\n    INDEX 01 00:05:00\n",
                         {{"disc.bin", bin}},
                         {{1, 0, true, cat({sectors(bin, 0, 300), zeros(75), sectors(bin, 300, 75)})},
                          {2, 450, true, sectors(bin, 375, 225)}},
                         675));
    }
    {  // The BIN cut to 800 sectors while --all reads track 2.
        sheet_case c = single_bin("image shrinking while --all runs", {300, 300, 400}, "", "", 12);
        c.tracks[2].fails = true;
        c.line = "D:\\Track03.cda: read failed: the track ended at 0:00:02.66 of 0:00:05.33";
        c.environment = {"LD_PRELOAD=" CDA_FAULT_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1",
                         "CDA_FAULTS=shrink:300,shrink_to:" + std::to_string(800 * sector),
                         "CDA_FAULTS_SHRINK_FILE=@DIR@/disc.bin"};
        cases.push_back(std::move(c));
    }
    // Sheets with more than 1,000 bytes after their last quote.
    cases.push_back(single_bin("30 tracks after the last quote", std::vector<size_t>(30, 20), "", "", 13));
    {  // toc2cue's layout: no indentation, a blank line before each track.
        sheet_case c = single_bin("toc2cue layout", std::vector<size_t>(20, 15), "", "", 20);
        std::string flat;
        for (size_t at = 0; at < c.sheet.size();) {
            const size_t end = c.sheet.find('\n', at);
            std::string line = c.sheet.substr(at, end - at);
            line.erase(0, line.find_first_not_of(' '));
            flat += (line.rfind("TRACK", 0) == 0 ? "\n" : "") + line + "\n";
            at = end + 1;
        }
        c.sheet = flat;
        cases.push_back(std::move(c));
    }
    {  // One WAVE for 18 tracks, INDEX 00 gaps inside it, as a ripper writes it.
        const bytes pcm = noise(14, 18 * 30 * sector);
        sheet_case c = row("18 tracks of one wave", "PERFORMER \"Someone\"\nFILE \"album.wav\" WAVE\n",
                            {{"album.wav", wave(pcm)}}, {}, 540);
        for (size_t t = 0; t < 18; ++t) {
            c.sheet += "  TRACK " + two(t + 1) + " AUDIO\n";
            if (t > 0)
                c.sheet += "    INDEX 00 " + msf(t * 30 - 5) + "\n";
            c.sheet += "    INDEX 01 " + msf(t * 30) + "\n";
            c.tracks.push_back({int(t + 1), int32_t(t * 30), true, sectors(pcm, t * 30, 30)});
        }
        cases.push_back(std::move(c));
    }
    // One apostrophe, and more than 1,000 bytes after it.
    cases.push_back(single_bin("apostrophe in a title", std::vector<size_t>(25, 12), "TITLE \"Don't Look Back\"\n",
                               "    PERFORMER \"Someone\"\n", 15));
    {  // TRACK inside words and names: ORIGINAL SOUNDTRACK, TRACK01.BIN ... TRACK50.BIN.
        sheet_case c = row("track inside words and file names", "TITLE \"ORIGINAL SOUNDTRACK\"\n", {}, {}, 600);
        for (int t = 1; t <= 50; ++t) {
            const std::string name = "TRACK" + two(size_t(t)) + ".BIN";
            const bytes bin = noise(100 + uint32_t(t), 12 * sector);
            c.sheet += "FILE \"" + name + "\" BINARY\n  TRACK " + two(size_t(t)) +
                       " AUDIO\n    TITLE \"SOUNDTRACK " + std::to_string(t) + "\"\n    INDEX 01 00:00:00\n";
            c.files.push_back({name, bin});
            c.tracks.push_back({t, int32_t(12 * (t - 1)), true, bin});
        }
        cases.push_back(std::move(c));
    }
    {  // The same sheet in other encodings and line ends.
        const sheet_case plain = single_bin("", {300, 200}, "TITLE \"Caf\xC3\xA9\"\n", "", 16);
        std::string crlf;
        for (char ch : plain.sheet)
            crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        for (const auto& [label, sheet] : {std::pair<std::string, std::string>{"utf-16 little-endian", utf16(crlf, true)},
                                           {"utf-16 big-endian", utf16(plain.sheet, false)},
                                           {"cr line ends", [&] {
                                                std::string cr = plain.sheet;
                                                std::replace(cr.begin(), cr.end(), '\n', '\r');
                                                return cr;
                                            }()}}) {
            sheet_case c = plain;
            c.label = label;
            c.sheet = sheet;
            cases.push_back(std::move(c));
        }
        sheet_case c = plain;
        c.label = "utf-16 name of a file";
        const std::string sheet = "FILE \"Caf\xC3\xA9.bin\" BINARY\n" + plain.sheet.substr(plain.sheet.find("  TRACK"));
        c.sheet = utf16(sheet, true);
        c.files[0].name = "Caf\xC3\xA9.bin";
        cases.push_back(std::move(c));
    }
    {  // Names: an absolute Windows path from the ripping machine, an absolute one that exists.
        sheet_case c = single_bin("absolute windows path", {300, 200}, "", "", 17);
        c.sheet.replace(c.sheet.find("\"disc.bin\""), 10, "\"C:\\Rips\\Album\\disc.bin\"");
        c.note = "note: FILE \"C:\\Rips\\Album\\disc.bin\" read as disc.bin beside the sheet";
        cases.push_back(std::move(c));
        sheet_case d = single_bin("absolute path that exists", {300, 200}, "", "", 18);
        d.sheet.replace(d.sheet.find("\"disc.bin\""), 10, "\"@DIR@/disc.bin\"");
        cases.push_back(std::move(d));
    }

    // Refused sheets: one line naming the fault.
    const std::string bin_line = "FILE \"disc.bin\" BINARY\n";
    const std::vector<image_file> bin = {{"disc.bin", noise(19, 400 * sector)}};
    const struct {
        const char* label;
        std::string sheet;
        const char* line;
    } refusals[] = {
        {"index before any track", bin_line + "    INDEX 01 00:00:00\n  TRACK 01 AUDIO\n", "line 2: INDEX before any TRACK"},
        {"track without index 01", bin_line + "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n", "TRACK 1 has no INDEX 01"},
        {"index out of order", bin_line + "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    INDEX 00 00:01:00\n",
         "line 4: INDEX 00 out of order"},
        {"frames past 74", bin_line + "  TRACK 01 AUDIO\n    INDEX 01 00:00:75\n", "line 3: INDEX without a time"},
        {"track before any file", "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", "line 1: TRACK before any FILE"},
        {"index before the one before it", bin_line + "  TRACK 01 AUDIO\n    INDEX 01 00:02:00\n"
                                                      "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n",
         "TRACK 2: INDEX 01 lies before the INDEX before it in disc.bin"},
        {"cdg track", bin_line + "  TRACK 01 CDG\n    INDEX 01 00:00:00\n", "line 2: CDG tracks"},
        {"missing file", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "no file gone.bin beside the cue sheet"},
        {"100 tracks", [] {
             std::string s = "FILE \"disc.bin\" BINARY\n";
             for (int t = 1; t <= 100; ++t)
                 s += "  TRACK " + std::to_string(t) + " AUDIO\n    INDEX 01 00:00:0" + std::to_string(t % 10) + "\n";
             return s;
         }(), "more than 99 tracks"},
    };
    for (const auto& r : refusals) {
        sheet_case c = row(r.label, r.sheet, bin);
        c.refused_track = 1;
        c.line = r.line;
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string with_dir(std::string s, const std::string& dir)
{
    for (size_t at; (at = s.find("@DIR@")) != std::string::npos;)
        s.replace(at, 5, dir);
    return s;
}

size_t line_count(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The values of `"key": N` in `json`, in order.
std::vector<long> json_numbers(const std::string& json, const std::string& key)
{
    std::vector<long> values;
    const std::regex pattern("\"" + key + "\": (-?[0-9]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), pattern); it != std::sregex_iterator(); ++it)
        values.push_back(std::stol((*it)[1]));
    return values;
}

// The AccurateRip disc id of a disc by the published rules: the audio tracks'
// count and two sums over their starts and the lead-out, then the freedb id
// over all tracks.
std::string accuraterip_id(const std::vector<expected_track>& tracks, int32_t lead_out)
{
    uint32_t n = 0, a = 0, b = 0, digits = 0;
    for (const expected_track& t : tracks) {
        for (uint32_t sec = uint32_t(t.start + 150) / 75; sec > 0; sec /= 10)
            digits += sec % 10;
        if (!t.audio)
            continue;
        ++n;
        a += uint32_t(t.start);
        b += uint32_t(std::max(t.start, 1)) * n;
    }
    a += uint32_t(lead_out);
    b += uint32_t(lead_out) * (n + 1);
    const uint32_t length = uint32_t(lead_out + 150) / 75 - uint32_t(tracks.front().start + 150) / 75;
    const uint32_t freedb = (digits % 255) << 24 | length << 8 | uint32_t(tracks.size());
    char id[40];
    std::snprintf(id, sizeof id, "%03u-%08x-%08x-%08x", unsigned(n), unsigned(a), unsigned(b), unsigned(freedb));
    return id;
}

class cue_sheets : public ::testing::TestWithParam<sheet_case> {};

TEST_P(cue_sheets, disc_and_audio_are_the_images)
{
    const sheet_case& c = GetParam();
    const std::string dir = fresh_folder("cue-" + param_name(c.label)), out = dir + "-out";
    fs::remove_all(out);
    std::ofstream(dir + "/disc.cue", std::ios::binary) << with_dir(c.sheet, dir);
    for (const image_file& f : c.files)
        std::ofstream(dir + "/" + f.name, std::ios::binary) << text_of(f.content);
    const std::string drive = "D:=" + dir + "/disc.cue";

    if (c.tracks.empty()) {
        char track[] = "D:\\Track00.cda";
        track[8] = char('0' + c.refused_track / 10);
        track[9] = char('0' + c.refused_track % 10);
        fs::create_directories(out);
        const program_run run = run_program(CDACONV, {"--drive", drive, track, out + "/t.wav"});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_EQ(line_count(run.err), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("cdaconv: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
        return;
    }

    const program_run info = run_program(CDACONV, {"--info", "--json", "--drive", drive, "D:"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    std::vector<long> numbers, starts;
    for (const expected_track& t : c.tracks) {
        numbers.push_back(t.number);
        starts.push_back(t.start);
    }
    EXPECT_EQ(json_numbers(info.out, "number"), numbers);
    EXPECT_EQ(json_numbers(info.out, "start"), starts);
    EXPECT_EQ(json_numbers(info.out, "lead_out"), std::vector<long>{c.lead_out});
    EXPECT_NE(info.out.find("\"accuraterip_id\": \"" + accuraterip_id(c.tracks, c.lead_out) + "\""), std::string::npos)
        << info.out;
    for (const expected_track& t : c.tracks)
        EXPECT_NE(info.out.find("{\"number\": " + std::to_string(t.number) + ", \"type\": \"" +
                                (t.audio ? "audio" : "data") + "\""),
                  std::string::npos)
            << "track " << t.number;

    std::vector<std::string> env;
    for (const std::string& e : c.environment)
        env.push_back(with_dir(e, dir));
    const program_run rip = run_program(CDACONV, {"-q", "--all", "--drive", drive, "D:", out}, env);
    bool failures = false;
    for (const expected_track& t : c.tracks) {
        if (!t.audio)
            continue;
        const std::string name = "Track" + two(size_t(t.number)) + ".wav";
        SCOPED_TRACE(name);
        failures = failures || t.fails;
        if (t.fails) {
            EXPECT_FALSE(fs::exists(out + "/" + name));
            continue;
        }
        sound_file wav;
        ASSERT_TRUE(read_sound_file(out + "/" + name, wav)) << rip.err;
        EXPECT_EQ(wav.samples.size() * 2, t.pcm.size());
        EXPECT_TRUE(sample_bytes(wav.samples) == t.pcm);
    }
    EXPECT_EQ(rip.exit_code, failures ? 1 : 0) << rip.err;
    if (!c.line.empty()) {
        EXPECT_NE(rip.err.find("cdaconv: " + c.line), std::string::npos) << rip.err;
    }
    const std::string log = read_text(out + "/rip.log");
    if (!c.note.empty()) {
        EXPECT_NE(rip.err.find(c.note + "\n"), std::string::npos) << rip.err;
        EXPECT_NE(log.find(c.note), std::string::npos) << log;
    } else {
        EXPECT_EQ(rip.err.find("note:"), std::string::npos) << rip.err;
    }
}

INSTANTIATE_TEST_SUITE_P(sheets, cue_sheets, ::testing::ValuesIn(sheet_cases()),
                         [](const auto& param_info) { return param_name(param_info.param.label); });

}  // namespace
