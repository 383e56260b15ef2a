// cdaconv on discs laid out as they are pressed: an Enhanced CD, whose data
// track lies in a second session behind a gap of 11,400 sectors, and discs
// with audio hidden before track 1. Lengths are checked against the images'
// layouts and the files against the images' bytes.
#include <discid/discid.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/sector_content.h"
#include "tools/disc_image/disc_image.h"

namespace {

constexpr uint32_t session_gap = 11400;

program_run cdaconv(const std::vector<std::string>& args)
{
    return run_program(CDACONV, args);
}

// The "length" of track `number` in --info --json, or -1.
long json_track_length(const std::string& json, int number)
{
    std::smatch m;
    const std::regex track("\\{\"number\": " + std::to_string(number) +
                           ", \"type\": \"[a-z]+\", \"start\": -?[0-9]+, \"start_msf\": \"[0-9:.]+\", "
                           "\"length\": ([0-9]+), \"length_msf\": \"([0-9:.]+)\"");
    return std::regex_search(json, m, track) ? std::stol(m[1].str()) : -1;
}

std::string json_track_length_msf(const std::string& json, int number)
{
    std::smatch m;
    const std::regex track("\\{\"number\": " + std::to_string(number) + ",[^}]*\"length_msf\": \"([0-9:.]+)\"");
    return std::regex_search(json, m, track) ? m[1].str() : "(none)";
}

std::vector<uint8_t> bin_sectors(const std::string& bin, uint32_t first, uint32_t count)
{
    const std::vector<uint8_t> all = read_file(bin);
    if (all.size() < size_t(first + count) * cd_sector_bytes)
        return {};
    return {all.begin() + std::ptrdiff_t(first) * cd_sector_bytes,
            all.begin() + std::ptrdiff_t(first + count) * cd_sector_bytes};
}

std::vector<uint8_t> wav_bytes(const std::string& path)
{
    sound_file back;
    EXPECT_TRUE(read_sound_file(path, back)) << path;
    return sample_bytes(back.samples);
}

void marked(uint32_t first, uint32_t i, uint8_t* s)
{
    fill_marked_sector(first + i, s);
}

class cdaconv_pressed_discs : public cdaconv_folders {};

// Audio 900 + 18,032 sectors (4:00.32), then what lies between the last
// audio track's music and the data track, then 300 sectors of data.
TEST_F(cdaconv_pressed_discs, enhanced_cd_audio_ends_before_the_session_gap)
{
    constexpr uint32_t first = 900, music = 18032, data = 300;
    const struct {
        const char* name;
        bool gap_in_image;   // the image holds the 11,400 sectors before the data track
        bool silent_gap;     // they are digital silence
        bool rem_session;    // the sheet says REM SESSION 02 before the data track
        long audio_length;   // track 2 as cdaconv gives it
        const char* msf;
    } cases[] = {
        {"silent gap in the image", true, true, false, music, "04:00.32"},
        {"sheet says session 2, no gap in the image", false, false, true, music, "04:00.32"},
        // The sheet's word puts the gap outside the BIN: the silence is the
        // track's own audio.
        {"sheet says session 2, silence in the image", true, true, true, music + session_gap, "06:32.32"},
        // Music up to the data track: nothing cut.
        {"no gap: positions kept", true, false, false, music + session_gap, "06:32.32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_folder(folder + "/" + std::to_string(&c - cases));
        const std::string cue = dir + "/disc.cue", bin = dir + "/disc.bin";
        const uint32_t between = c.gap_in_image ? session_gap : 0;
        std::vector<disc_image_track> tracks = {
            {first, [](uint32_t i, uint8_t* s) { marked(0, i, s); }},
            {music + between,
             [&c](uint32_t i, uint8_t* s) {
                 if (i < music || !c.silent_gap)
                     marked(first, i, s);
             }},
            {data, [](uint32_t i, uint8_t* s) { marked(first + music + session_gap, i, s); }, true},
        };
        ASSERT_EQ(write_bin_cue(cue, tracks), "");
        if (c.rem_session) {
            std::string sheet = read_text(cue);
            const size_t at = sheet.find("  TRACK 03");
            ASSERT_NE(at, std::string::npos);
            sheet.insert(at, "REM SESSION 02\n");
            std::ofstream(cue, std::ios::binary) << sheet;
        }
        const program_run info = cdaconv({"--drive", "D:=" + cue, "--info", "D:", "--json"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_EQ(json_track_length(info.out, 1), long(first));
        EXPECT_EQ(json_track_length(info.out, 2), c.audio_length) << info.out;
        EXPECT_EQ(json_track_length_msf(info.out, 2), c.msf);
        EXPECT_EQ(json_track_length(info.out, 3), long(data));

        // The plug-in's reader gives the converter the same length, and the
        // file holds the audio track's sectors of the image.
        const std::string target = out + "/" + std::to_string(&c - cases);
        const program_run rip = cdaconv({"--drive", "D:=" + cue, "--all", "D:", target});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        EXPECT_TRUE(wav_bytes(target + "/Track02.wav") == bin_sectors(bin, first, uint32_t(c.audio_length)));
    }
}

// CRC-32 bit by bit, by the published definition (reflected 0xEDB88320).
uint32_t crc32_of(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes `dir`/disc.bin of `sectors` marked sectors (the first `silent` of
// them zeros) and the sheet `sheet` beside it.
std::string write_image(const std::string& dir, uint32_t sectors, uint32_t silent, const std::string& sheet)
{
    std::vector<uint8_t> bytes(size_t(sectors) * cd_sector_bytes);
    for (uint32_t s = silent; s < sectors; ++s)
        fill_marked_sector(s, bytes.data() + size_t(s) * cd_sector_bytes);
    std::ofstream(dir + "/disc.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
    std::ofstream(dir + "/disc.cue", std::ios::binary) << sheet;
    return dir + "/disc.cue";
}

// Track 1's INDEX 00 at the file's start, its INDEX 01 750 sectors (10 s)
// in: the 750 sectors before it are the hidden track.
const char hidden_sheet[] = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                            "    INDEX 01 00:10:00\n  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n";

TEST_F(cdaconv_pressed_discs, hidden_track_with_music_is_ripped_as_track00)
{
    const std::string cue = write_image(folder, 2000, 0, hidden_sheet);
    const program_run info = cdaconv({"--drive", "D:=" + cue, "--info", "D:", "--json"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("\"hidden_track\": {\"sectors\": 750, \"silent\": false}"), std::string::npos)
        << info.out;
    EXPECT_EQ(json_track_length(info.out, 1), 750);
    const program_run text = cdaconv({"--drive", "D:=" + cue, "--info", "D:"});
    EXPECT_NE(text.out.find("hidden track before track 1: 750 sectors (00:10.00), holds audio\n"), std::string::npos)
        << text.out;

    const program_run rip = cdaconv({"--drive", "D:=" + cue, "--all", "D:", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"Track00.wav", "Track01.wav", "Track02.wav", "disc.cue", "rip.log"}));
    const std::vector<uint8_t> hidden = bin_sectors(folder + "/disc.bin", 0, 750);
    EXPECT_TRUE(wav_bytes(out + "/Track00.wav") == hidden);
    EXPECT_TRUE(wav_bytes(out + "/Track01.wav") == bin_sectors(folder + "/disc.bin", 750, 750));
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", crc32_of(hidden));
    const std::string log = read_text(out + "/rip.log");
    const size_t entry = log.find("D:\\Track00.cda");
    ASSERT_NE(entry, std::string::npos) << log;
    EXPECT_NE(log.find(std::string("  CRC32:     ") + crc, entry), std::string::npos) << log;
    // AccurateRip holds no sums for it.
    EXPECT_EQ(log.substr(entry, log.find("D:\\Track01.cda") - entry).find("AccurateRip"), std::string::npos) << log;
    EXPECT_NE(rip.err.find("3 audio tracks: 3 written"), std::string::npos) << rip.err;
}

TEST_F(cdaconv_pressed_discs, silent_hidden_track_is_said_in_one_line_and_not_written)
{
    const struct {
        const char* name;
        std::string sheet;
        uint32_t silent;   // zero sectors at the file's start
        int32_t sectors;   // of the hidden track
    } cases[] = {
        {"index 00 of zeros", hidden_sheet, 750, 750},
        // PREGAP: silence that no file holds.
        {"pregap", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n", 0, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_folder(folder + "/" + std::to_string(&c - cases));
        const std::string cue = write_image(dir, 2000, c.silent, c.sheet);
        const program_run info = cdaconv({"--drive", "D:=" + cue, "--info", "D:", "--json"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find("\"hidden_track\": {\"sectors\": " + std::to_string(c.sectors) + ", \"silent\": true}"),
                  std::string::npos)
            << info.out;
        const std::string target = out + "/" + std::to_string(&c - cases);
        const program_run rip = cdaconv({"--drive", "D:=" + cue, "--all", "D:", target});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        EXPECT_EQ(folder_entries(target), (std::vector<std::string>{"Track01.wav", "Track02.wav", "disc.cue", "rip.log"}));
        EXPECT_NE(rip.err.find("D: hidden track before track 1 (" + std::to_string(c.sectors) +
                               " sectors, 0:00:"),
                  std::string::npos)
            << rip.err;
        EXPECT_NE(rip.err.find(") is silent: not written\n"), std::string::npos) << rip.err;
    }
}

TEST_F(cdaconv_pressed_discs, disc_without_hidden_track_lists_none)
{
    const std::string cue = write_image(folder, 1000, 0,
                                        "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const program_run info = cdaconv({"--drive", "D:=" + cue, "--info", "D:", "--json"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_EQ(info.out.find("hidden_track"), std::string::npos) << info.out;
}

// The ids of a disc of audio tracks by their published rules: AccurateRip's
// two sums and the freedb id over the starts (logical sectors) and the
// lead-out, MusicBrainz's by libdiscid.
std::string published_ids(const std::vector<int32_t>& starts, int32_t lead_out)
{
    uint32_t sum1 = 0, sum2 = 0, digits = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        sum1 += uint32_t(starts[i]);
        sum2 += uint32_t(std::max(starts[i], 1)) * uint32_t(i + 1);
        for (uint32_t seconds = uint32_t(starts[i] + 150) / 75; seconds > 0; seconds /= 10)
            digits += seconds % 10;
    }
    sum1 += uint32_t(lead_out);
    sum2 += uint32_t(lead_out) * uint32_t(starts.size() + 1);
    const uint32_t length = uint32_t(lead_out + 150) / 75 - uint32_t(starts.front() + 150) / 75;
    const uint32_t freedb = (digits % 255) << 24 | length << 8 | uint32_t(starts.size());
    char text[96];
    std::snprintf(text, sizeof text, "%03zu-%08x-%08x-%08x", starts.size(), sum1, sum2, freedb);
    std::vector<int> offsets = {lead_out + 150};
    for (int32_t s : starts)
        offsets.push_back(s + 150);
    DiscId* d = discid_new();
    std::string musicbrainz = "(libdiscid refused the disc)";
    if (discid_put(d, 1, int(starts.size()), offsets.data()) != 0)
        musicbrainz = discid_get_id(d);
    discid_free(d);
    return std::string(text) + " " + musicbrainz;
}

std::string json_string(const std::string& json, const std::string& key)
{
    std::smatch m;
    const std::regex pattern("\"" + key + "\": \"([^\"]*)\"");
    return std::regex_search(json, m, pattern) ? m[1].str() : "(no " + key + ")";
}

std::string listed_ids(const std::string& json)
{
    return json_string(json, "accuraterip_id") + " " + json_string(json, "musicbrainz_id");
}

// A disc with music hidden before track 1 and a pregap before track 3,
// ripped to FLAC: its disc.cue, read back as a disc image, gives the same
// audio, hidden track included, the same pregap and the same ids.
TEST_F(cdaconv_pressed_discs, rip_cue_sheet_reads_back_as_the_disc)
{
    const std::string sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:10:00\n  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n"
                              "  TRACK 03 AUDIO\n    INDEX 00 00:30:00\n    INDEX 01 00:33:20\n";
    const std::string cue = write_image(folder, 3100, 0, sheet);
    const std::vector<int32_t> starts = {750, 1500, 2495};
    const std::string ids = published_ids(starts, 3100);

    const program_run disc_info = cdaconv({"--drive", "D:=" + cue, "--info", "D:", "--json"});
    ASSERT_EQ(disc_info.exit_code, 0) << disc_info.err;
    ASSERT_EQ(listed_ids(disc_info.out), ids);
    // The sheet's INDEX 00 of track 3, 245 sectors before its INDEX 01, found
    // in the sub-channel the image gives.
    const std::string gaps = "gap detection: done, pregaps: track 3 00:03.20\n";
    const program_run listing = cdaconv({"--drive", "D:=" + cue, "--info", "D:"});
    EXPECT_NE(listing.out.find(gaps), std::string::npos) << listing.out;
    const program_run rip = cdaconv({"-q", "--drive", "D:=" + cue, "--all", "--format", "flac", "D:", out + "/rip"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    const std::string written = read_text(out + "/rip/disc.cue");
    EXPECT_NE(written.find("FILE \"Track00.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                           "FILE \"Track01.flac\" WAVE\n    INDEX 01 00:00:00\n"),
              std::string::npos)
        << written;
    // The pregap at the end of track 2's file, 750 sectors in.
    EXPECT_NE(written.find("  TRACK 03 AUDIO\n    INDEX 00 00:10:00\nFILE \"Track03.flac\" WAVE\n"), std::string::npos)
        << written;
    EXPECT_NE(read_text(out + "/rip/rip.log").find(gaps), std::string::npos);

    const std::string again = out + "/rip/disc.cue";
    const program_run info = cdaconv({"--drive", "E:=" + again, "--info", "E:", "--json"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_EQ(listed_ids(info.out), listed_ids(disc_info.out)) << info.out;
    EXPECT_NE(cdaconv({"--drive", "E:=" + again, "--info", "E:"}).out.find(gaps), std::string::npos);
    const program_run rerip = cdaconv({"-q", "--drive", "E:=" + again, "--all", "E:", out + "/again"});
    ASSERT_EQ(rerip.exit_code, 0) << rerip.err;
    const std::vector<int32_t> from = {0, 750, 1500, 2495, 3100};
    for (int track = 0; track <= 3; ++track) {
        SCOPED_TRACE(track);
        char name[32];
        std::snprintf(name, sizeof name, "/again/Track%02d.wav", track);
        EXPECT_TRUE(wav_bytes(out + name) ==
                    bin_sectors(folder + "/disc.bin", uint32_t(from[size_t(track)]),
                                uint32_t(from[size_t(track) + 1] - from[size_t(track)])));
    }
}

// The CD-Text songwriter of the disc and of its tracks, and each track's
// control bits: the rip's disc.cue writes them, and the sheet read back
// gives the same songwriters and, ripped again, the same flags.
TEST_F(cdaconv_pressed_discs, rip_cue_sheet_keeps_songwriters_and_flags)
{
    const std::string sheet = "SONGWRITER \"Disc Writer\"\nFILE \"disc.bin\" BINARY\n"
                              "  TRACK 01 AUDIO\n    FLAGS DCP\n    SONGWRITER \"First Writer\"\n"
                              "    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    FLAGS 4CH\n    INDEX 01 00:10:00\n"
                              "  TRACK 03 AUDIO\n    FLAGS DCP 4CH\n    SONGWRITER \"Third Writer\"\n"
                              "    INDEX 01 00:20:00\n";
    const std::string cue = write_image(folder, 2000, 0, sheet);
    // The songwriters --info --json gives: the disc's (after the tracks),
    // then each track's, "-" where it has none.
    auto songwriters = [](const std::string& json) {
        const size_t disc = json.find("\"lead_out\"");
        std::string all = json_string(json.substr(disc == std::string::npos ? json.size() : disc), "songwriter");
        for (int number = 1; number <= 3; ++number) {
            std::smatch m;
            const std::regex track("\\{\"number\": " + std::to_string(number) + ",[^}]*\\}");
            const std::string object = std::regex_search(json, m, track) ? m[0].str() : "";
            all += "|" + (object.find("songwriter") == std::string::npos ? "-" : json_string(object, "songwriter"));
        }
        return all;
    };
    const std::string expected = "Disc Writer|First Writer|-|Third Writer";
    const program_run before = cdaconv({"--drive", "D:=" + cue, "--info", "D:", "--json"});
    ASSERT_EQ(before.exit_code, 0) << before.err;
    EXPECT_EQ(songwriters(before.out), expected) << before.out;

    const program_run rip = cdaconv({"-q", "--drive", "D:=" + cue, "--all", "D:", out + "/rip"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    // The flags of each track of a sheet, "-" where it has none.
    auto flags = [](const std::string& text) {
        std::string all;
        for (const char* track : {"TRACK 01", "TRACK 02", "TRACK 03"}) {
            const size_t at = text.find(track);
            const size_t next = text.find("TRACK", at + 1);
            const std::string part = at == std::string::npos ? "" : text.substr(at, next - at);
            const size_t line = part.find("FLAGS ");
            all += "|" + (line == std::string::npos ? "-" : part.substr(line + 6, part.find('\n', line) - line - 6));
        }
        return all;
    };
    const std::string written = read_text(out + "/rip/disc.cue");
    EXPECT_EQ(flags(written), "|DCP|4CH|DCP 4CH") << written;
    EXPECT_NE(written.find("\nSONGWRITER \"Disc Writer\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find("  TRACK 01 AUDIO\n    FLAGS DCP\n    SONGWRITER \"First Writer\"\n"), std::string::npos)
        << written;
    EXPECT_NE(written.find("    SONGWRITER \"Third Writer\"\n"), std::string::npos) << written;

    const std::string again = out + "/rip/disc.cue";
    const program_run after = cdaconv({"--drive", "E:=" + again, "--info", "E:", "--json"});
    ASSERT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(songwriters(after.out), expected) << after.out;
    const program_run rerip = cdaconv({"-q", "--drive", "E:=" + again, "--all", "E:", out + "/again"});
    ASSERT_EQ(rerip.exit_code, 0) << rerip.err;
    const std::string rewritten = read_text(out + "/again/disc.cue");
    EXPECT_EQ(flags(rewritten), "|DCP|4CH|DCP 4CH") << rewritten;
}

// A silent track-1 pregap becomes the sheet's PREGAP, and the sheet read
// back starts track 1 after it: the ids hold.
TEST_F(cdaconv_pressed_discs, rip_cue_sheet_keeps_a_silent_pregap_as_pregap)
{
    const std::string silent_cue = write_image(folder, 2000, 750, hidden_sheet);
    const program_run silent = cdaconv({"-q", "--drive", "D:=" + silent_cue, "--all", "D:", out + "/silent"});
    ASSERT_EQ(silent.exit_code, 0) << silent.err;
    const std::string written = read_text(out + "/silent/disc.cue");
    EXPECT_NE(written.find("FILE \"Track01.wav\" WAVE\n  TRACK 01 AUDIO\n    PREGAP 00:10:00\n"
                           "    INDEX 01 00:00:00\n"),
              std::string::npos)
        << written;
    const program_run before = cdaconv({"--drive", "D:=" + silent_cue, "--info", "D:", "--json"});
    const program_run after = cdaconv({"--drive", "E:=" + out + "/silent/disc.cue", "--info", "E:", "--json"});
    ASSERT_EQ(after.exit_code, 0) << after.err;
    const std::string ids = published_ids({750, 1500}, 2000);
    EXPECT_EQ(listed_ids(before.out), ids);
    EXPECT_EQ(listed_ids(after.out), ids);
}

}  // namespace
