// cdaconv.exe's own faults on Windows, under wine with the emulated drive:
// output paths outside the ANSI code page, a closed pipe and a full device
// named as such. (Ctrl-C: console_interrupt.sh.)
#include "tests/win32/emulated_cd_drive.h"

#include "platform/cd_geometry.h"
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const emulated_disc disc{"converter", {1200, 3000}};

class converter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(emulated_drive_insert(disc), "");
        folder = emulated_drive_folder() + "\\converter-out";
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const std::string& name : files_in(folder + "\\"))
            DeleteFileW(utf16(folder + "\\" + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }

    std::string folder;
};

}  // namespace

// Greek, a check mark and Japanese: no single ANSI code page holds them all.
TEST_F(converter, writes_an_output_path_outside_the_ansi_code_page)
{
    const std::string wav = folder + "\\\xce\xb1\xce\xb2 \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac.wav";
    const cdaconv_result run = run_cdaconv({"-q", "D:\\Track01.cda", wav});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_NE(GetFileAttributesW(utf16(wav).c_str()), INVALID_FILE_ATTRIBUTES) << "no file of the exact name";
    EXPECT_EQ(files_in(folder + "\\").size(), 1u);
    // The comparison opens the file by its UTF-8 name through std::ifstream,
    // which takes the ANSI code page: copy it to a plain name first.
    const std::string plain = folder + "\\plain.wav";
    ASSERT_TRUE(CopyFileW(utf16(wav).c_str(), utf16(plain).c_str(), TRUE));
    EXPECT_EQ(compare_wav_with_disc(plain, disc, 0, 1200ull * cd_sector_bytes), "");
}

// A WAV file on a disk that fills up (the emulated drive's library gives the
// folder 1 MiB): the real cause, and nothing left behind.
TEST_F(converter, names_a_full_disk_and_leaves_nothing)
{
    drive_faults full;
    full.full_folder = folder;
    ASSERT_EQ(emulated_drive_set_faults(disc, full), "");
    const cdaconv_result run = run_cdaconv({"-q", "D:\\Track01.cda", folder + "\\full.wav"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_EQ(files_in(folder + "\\").size(), 0u);
}

// Raw PCM into a pipe whose reader is gone, and onto a device that is full.
// The closed pipe stops the run as an interrupt does, with the exit status a
// POSIX shell gives a program ended by SIGPIPE.
TEST_F(converter, names_a_closed_pipe_and_a_full_device)
{
    HANDLE reader = nullptr, writer = nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
    CloseHandle(reader);
    cdaconv_process piped = start_cdaconv({"-q", "D:\\Track01.cda", "-"}, "pipe.out", 0, writer);
    CloseHandle(writer);
    const cdaconv_result pipe = wait_cdaconv(piped);
    EXPECT_EQ(pipe.exit_code, 128 + 13) << pipe.output;
    EXPECT_NE(pipe.output.find("Broken pipe"), std::string::npos) << pipe.output;
    EXPECT_EQ(pipe.output.find("Invalid argument"), std::string::npos) << pipe.output;

    HANDLE full = CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    cdaconv_process filled = start_cdaconv({"-q", "D:\\Track01.cda", "-"}, "full.out", 0, full);
    CloseHandle(full);
    const cdaconv_result device = wait_cdaconv(filled);
    EXPECT_EQ(device.exit_code, 1) << device.output;
    EXPECT_NE(device.output.find("No space left on device"), std::string::npos) << device.output;
}

// --all with its standard output and error into a pipe whose reader is gone
// (cdaconv.exe ... 2>&1 | more, the reader closed): the lines are lost, the
// rip is not. Every track is the image's, the log is intact, and nothing
// temporary is left.
TEST_F(converter, rips_on_with_its_lines_into_a_closed_pipe)
{
    HANDLE reader = nullptr, writer = nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
    CloseHandle(reader);
    cdaconv_process piped = start_cdaconv({"--all", "D:", folder}, "rip-pipe.out", 0, writer, writer);
    CloseHandle(writer);
    const cdaconv_result rip = wait_cdaconv(piped);
    EXPECT_EQ(rip.exit_code, 0);
    std::vector<std::string> files = files_in(folder + "\\");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Track01.wav", "Track02.wav", "disc.cue", "rip.log"}));
    for (int track = 1; track <= 2; ++track) {
        const std::string wav = folder + "\\Track0" + std::to_string(track) + ".wav";
        const uint64_t start = emulated_disc_track_start(disc, track);
        EXPECT_EQ(compare_wav_with_disc(wav, disc, start * cd_sector_bytes,
                                        disc.track_sectors[static_cast<size_t>(track - 1)] * uint64_t{cd_sector_bytes}),
                  "")
            << wav;
    }
    const cdaconv_result verified = run_cdaconv({"--verify-log", folder + "\\rip.log"});
    EXPECT_EQ(verified.exit_code, 0) << verified.output;
    EXPECT_NE(verified.output.find("log intact"), std::string::npos) << verified.output;
}

// A tag larger than the FLAC padding: libFLAC writes the file again beside
// the temporary and replaces it, which Windows allows only while no other
// handle (the writer's lock) holds it. The track is written whole with its
// tag, and neither the temporary nor the rewrite stays.
TEST_F(converter, flac_tag_past_the_padding_is_written_and_leaves_nothing)
{
    const std::string value(20000, 'v');
    const std::string flac = folder + "\\tagged.flac";
    const cdaconv_result run = run_cdaconv({"-q", "--tag", "COMMENT=" + value, "D:\\Track01.cda", flac});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(files_in(folder + "\\"), std::vector<std::string>{"tagged.flac"});
    HANDLE file = CreateFileW(utf16(flac).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string head(64 * 1024, '\0');
    DWORD got = 0;
    ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    CloseHandle(file);
    head.resize(got);
    // A Vorbis comment is stored as its text, in front of the audio.
    EXPECT_NE(head.find("COMMENT=" + value), std::string::npos);
}
