// The demo disc ripped under wine through the emulated drive: every track
// with --all against the image's bytes and the Linux build's rip, the DTS-CD
// track decoded against ffmpeg's decoding and copied against the image.
#include "tests/win32/emulated_cd_drive.h"

#include "platform/cd_geometry.h"
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string linux_reference(const std::string& name)
{
    char full[MAX_PATH];
    const std::string path = std::string(CDA_DEMO_REFERENCES) + "/" + name;
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return std::string(full, n);
}

// Signal-to-noise ratio of `got` against `expected`, in dB.
double snr_db(const wav_pcm& expected, const wav_pcm& got)
{
    const size_t count = std::min(expected.samples.size(), got.samples.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double e = expected.samples[i];
        signal += e * e;
        noise += (e - got.samples[i]) * (e - got.samples[i]);
    }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

class emulated_drive_demo_disc : public ::testing::Test {
protected:
    void SetUp() override
    {
        disc = emulated_disc_of(std::string(CDA_DEMO_REFERENCES) + "/demo.cue");
        ASSERT_EQ(disc.track_sectors.size(), 3u);
        ASSERT_EQ(emulated_drive_insert(disc), "");
        folder = emulated_drive_folder() + "\\demo-rip";
    }
    void TearDown() override
    {
        for (const std::string& name : files_in(folder + "\\"))
            DeleteFileA((folder + "\\" + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }

    emulated_disc disc;
    std::string folder;
};

}  // namespace

TEST_F(emulated_drive_demo_disc, all_tracks_match_the_image_and_the_linux_rip)
{
    const cdaconv_result run = run_cdaconv({"-q", "--all", "D:", folder});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive";
    for (int track = 1; track <= 3; ++track) {
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.wav", track);
        wav_pcm windows, linux;
        ASSERT_EQ(read_wav(folder + "\\" + name, windows), "");
        ASSERT_EQ(read_wav(linux_reference(std::string("linux/") + name), linux), "");
        EXPECT_EQ(windows.channels, linux.channels) << name;
        EXPECT_TRUE(windows.samples == linux.samples) << name << " differs from the Linux build's rip";
        if (track != 2) {
            const uint64_t bytes = uint64_t{disc.track_sectors[static_cast<size_t>(track - 1)]} * cd_sector_bytes;
            EXPECT_EQ(compare_wav_with_disc(folder + "\\" + name, disc,
                                            uint64_t{emulated_disc_track_start(disc, track)} * cd_sector_bytes,
                                            bytes),
                      "");
        }
    }
    wav_pcm decoded, ffmpeg;
    ASSERT_EQ(read_wav(folder + "\\Track02.wav", decoded), "");
    ASSERT_EQ(read_wav(linux_reference("track02.ffmpeg.wav"), ffmpeg), "");
    EXPECT_EQ(decoded.channels, ffmpeg.channels);
    const double snr = snr_db(ffmpeg, decoded);
    std::printf("DTS track decoded under wine: %.1f dB against ffmpeg\n", snr);
    EXPECT_GE(snr, 50.0);
    EXPECT_GT(decoded.samples.size(), ffmpeg.samples.size() * 9 / 10);
}

TEST_F(emulated_drive_demo_disc, dts_track_copied_is_the_image_bytes)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string wav = folder + "\\copy.wav";
    const cdaconv_result run = run_cdaconv({"-q", "--copy", "D:\\Track02.cda", wav});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive";
    EXPECT_EQ(compare_wav_with_disc(wav, disc, uint64_t{emulated_disc_track_start(disc, 2)} * cd_sector_bytes,
                                    uint64_t{disc.track_sectors[1]} * cd_sector_bytes),
              "");
}
