// cdaconv on discs laid out as they are pressed: an Enhanced CD, whose data
// track lies in a second session behind a gap of 11,400 sectors, and discs
// with audio hidden before track 1. Lengths are checked against the images'
// layouts and the files against the images' bytes.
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
        {"sheet says session 2, silent gap in the image", true, true, true, music, "04:00.32"},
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

}  // namespace
