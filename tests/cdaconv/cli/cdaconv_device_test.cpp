// -d PATH: the drive named by its own device or image, with the operands
// that need no drive letter then, and those whose letter disagrees refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/sector_content.h"
#include "tools/disc_image/disc_image.h"

namespace {

// Runs cdaconv on a three-track image written afresh for each test and checks which drive and
// track it settles on when -d names the drive. The fixture keeps the image's raw bytes, and a rip
// is judged by comparing the WAV file's samples with the sectors cut from those bytes. Each sector
// is filled from its disc-wide number, so a track read from the wrong place shows up as a
// mismatch. One test covers the operands accepted, the other those refused with exit status 2.
class cdaconv_device : public cdaconv_folders {
protected:
    void SetUp() override
    {
        cdaconv_folders::SetUp();
        std::vector<disc_image_track> tracks;
        uint32_t at = 0;
        for (uint32_t sectors : {301u, 400u, 77u}) {
            // `at` is captured by value because the fillers run later, in write_bin_cue: by
            // reference they would all number their sectors from 778.
            tracks.push_back({sectors, [at](uint32_t i, uint8_t* s) { fill_marked_sector(at + i, s); }, false});
            at += sectors;
        }
        cue = folder + "/disc.cue";
        ASSERT_EQ(write_bin_cue(cue, tracks), "");
        bin = read_file(folder + "/disc.bin");
    }
    // The image's bytes of `count` sectors from sector `first`.
    std::vector<uint8_t> sectors(size_t first, size_t count) const
    {
        return {bin.begin() + std::ptrdiff_t(first * cd_sector_bytes),
                bin.begin() + std::ptrdiff_t((first + count) * cd_sector_bytes)};
    }
    std::string cue;
    std::vector<uint8_t> bin;
};

std::vector<uint8_t> wav_samples(const std::string& path)
{
    sound_file back;
    EXPECT_TRUE(read_sound_file(path, back)) << path;
    return sample_bytes(back.samples);
}

TEST_F(cdaconv_device, names_the_drive_without_a_letter)
{
    // A track by number, by its file name alone, and on the drive's own letter.
    const struct {
        std::string track;
        // Where the track lies on the disc, in sectors: track 3 follows 301 + 400 sectors, so it
        // starts at 701.
        size_t first, count;
    } tracks[] = {{"3", 701, 77}, {"Track02.cda", 301, 400}, {"D:\\Track01.cda", 0, 301}};
    for (const auto& t : tracks) {
        SCOPED_TRACE(t.track);
        const std::string wav = out + "/one.wav";
        // -y is needed because each pass writes the same one.wav.
        const program_run run = run_program(CDACONV, {"-q", "-y", "-d", cue, t.track, wav});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(wav_samples(wav) == sectors(t.first, t.count));
    }

    const program_run all = run_program(CDACONV, {"-q", "-d", cue, "--all", out + "/rip"});
    ASSERT_EQ(all.exit_code, 0) << all.err;
    EXPECT_EQ(folder_entries(out + "/rip"),
              (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav", "disc.cue", "rip.log"}));
    EXPECT_TRUE(wav_samples(out + "/rip/Track02.wav") == sectors(301, 400));

    const program_run info = run_program(CDACONV, {"-d", cue, "--info"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    // The lead-out is the sum of the track lengths, 301 + 400 + 77 = 778.
    EXPECT_NE(info.out.find("lead-out         778"), std::string::npos) << info.out;
    // A drive letter as -d is that drive, read from its own mapping.
    const program_run lettered = run_program(CDACONV, {"--drive", "E:=" + cue, "-d", "E:", "--info"});
    ASSERT_EQ(lettered.exit_code, 0) << lettered.err;
    // The two listings may differ in one character, the drive letter at index 6; the rest must be
    // the same.
    EXPECT_EQ(lettered.out, info.out.substr(0, 6) + "E" + info.out.substr(7));
}

TEST_F(cdaconv_device, a_letter_that_disagrees_is_bad_usage)
{
    // other.cue is never written, so a clash between -d and --drive has to be found from the paths
    // given.
    const std::vector<std::vector<std::string>> cases = {
        {"-d", "E:", "D:\\Track01.cda", "x.wav"},
        {"-d", "\\\\.\\E:", "--info", "D:"},
        {"-d", cue, "--drive", "D:=" + folder + "/other.cue", "--all", "D:", out},
        {"-d", cue, "--drive", "D:=" + folder + "/other.cue", "--info", "D:\\Track01.cda"},
        {"-d", cue, "--all", "3", out},
        {"-d"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const program_run run = run_program(CDACONV, args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find("usage: cdaconv"), std::string::npos) << run.err;
        // Two of the cases name this folder as OUTDIR; a refused run must leave it empty.
        EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
    }
    // The same letter twice agrees.
    const program_run same = run_program(CDACONV, {"-d", cue, "--drive", "D:=" + cue, "--info", "D:"});
    EXPECT_EQ(same.exit_code, 0) << same.err;
}

}  // namespace
