// cda.plg as the converter meets it on Windows: loaded from its file by the
// framework's DLLs, offered a track file on a disk that is no CD drive, and
// driven by cdaconv.exe. Under wine the disk is the prefix's C: drive.
#include "platform/win32/windows_api.h"
#include "framework/format/track_file.h"
#include "framework/framework_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string windows_path(const char* path)
{
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string(path);
}

void load_plugin()
{
    avcodec_register_all();
    host_plugin* plugin = nullptr;
    char error[512] = "";
    ASSERT_EQ(host_load_plugin(windows_path(CDA_PLUGIN_PATH).c_str(), &plugin, error, sizeof error), 0) << error;
    const plugin_close_fn close = host_plugin_close_callback(plugin);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close(nullptr), 0);
}

// A folder of its own under the user's temporary folder, on a fixed disk.
class track_file_on_disk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        const DWORD n = GetTempPathA(sizeof temp, temp);
        ASSERT_GT(n, 2u);
        folder = std::string(temp, n) + "cda-win32-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
        const char root[] = {folder[0], ':', '\\', '\0'};
        ASSERT_NE(GetDriveTypeA(root), static_cast<UINT>(DRIVE_CDROM)) << root;

        // The file a disc of two tracks (4:00 and 2:00) shows for its first.
        cd_toc toc{};
        toc.first_track = 1;
        toc.last_track = 2;
        const uint8_t starts[3][3] = {{0, 2, 0}, {4, 2, 0}, {6, 2, 0}};
        for (int i = 0; i < 3; ++i) {
            toc.entries[i].track_number = static_cast<uint8_t>(i < 2 ? i + 1 : 0xAA);
            for (int k = 0; k < 3; ++k)
                toc.entries[i].address[k + 1] = starts[i][k];
        }
        ASSERT_TRUE(cd_track_file_bytes(toc, 1, bytes));
        track = folder + "\\Track01.cda";
        std::ofstream(track, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    void TearDown() override
    {
        DeleteFileA(track.c_str());
        DeleteFileA((folder + "\\out.wav").c_str());
        DeleteFileA((folder + "\\cdaconv.log").c_str());
        RemoveDirectoryA(folder.c_str());
    }

    std::string folder;
    std::string track;
    uint8_t bytes[cd_track_file_size] = {};
};

}  // namespace

TEST(cda_plugin_win32, registers_cda_and_cda_audio_once)
{
    ASSERT_NO_FATAL_FAILURE(load_plugin());
    int formats = 0;
    for (const AVInputFormat* f = av_iformat_next(nullptr); f != nullptr; f = av_iformat_next(f))
        if (std::string(f->name) == "CDA") {
            ++formats;
            EXPECT_STREQ(f->long_name, "CDA format");
        }
    int decoders = 0;
    for (const AVCodec* c = av_codec_next(nullptr); c != nullptr; c = av_codec_next(c))
        if (std::string(c->name) == "cda_audio") {
            ++decoders;
            EXPECT_EQ(c->id, CODEC_ID_CDA);
        }
    EXPECT_EQ(formats, 1);
    EXPECT_EQ(decoders, 1);
    const AVCodec* decoder = avcodec_find_decoder(CODEC_ID_CDA);
    ASSERT_NE(decoder, nullptr);
    EXPECT_STREQ(decoder->name, "cda_audio");
}

// The plug-in claims the file by its bytes, then finds that C: answers no
// table of contents, and the open fails without a context.
TEST_F(track_file_on_disk, is_claimed_and_its_open_fails_for_want_of_a_disc)
{
    ASSERT_NO_FATAL_FAILURE(load_plugin());
    AVInputFormat* cda = av_find_input_format("CDA");
    ASSERT_NE(cda, nullptr);
    unsigned char padded[cd_track_file_size + 32] = {};
    std::copy(std::begin(bytes), std::end(bytes), padded);
    AVProbeData probe{track.c_str(), padded, static_cast<int>(cd_track_file_size)};
    EXPECT_EQ(cda->read_probe(&probe), 100);

    for (AVInputFormat* format : {static_cast<AVInputFormat*>(nullptr), cda}) {
        AVFormatContext* context = nullptr;
        const int ret = av_open_input_file(&context, track.c_str(), format, 0, nullptr);
        EXPECT_LT(ret, 0);
        EXPECT_NE(ret, AVERROR_EINVAL) << "no input format claimed " << track;
        EXPECT_EQ(context, nullptr);
    }
}

TEST_F(track_file_on_disk, cdaconv_exits_1_and_writes_nothing)
{
    const std::string output = folder + "\\out.wav";
    const std::string log = folder + "\\cdaconv.log";
    // cmd.exe drops the outer quotes of a command line that starts with one.
    const std::string command = "\"\"" + windows_path(CDACONV_PATH) + "\" -q \"" + track + "\" \"" + output +
                                "\" > \"" + log + "\" 2>&1\"";
    EXPECT_EQ(std::system(command.c_str()), 1) << command;

    std::ifstream in(log);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("cdaconv: "), std::string::npos) << message;
    EXPECT_NE(message.find("no disc in drive"), std::string::npos) << message;
    EXPECT_EQ(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES) << output << " exists";
}
