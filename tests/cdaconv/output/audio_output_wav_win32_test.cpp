// The WAV writer in the 32-bit build, where size_t holds 32 bits: a write
// that takes the data past what a WAV header can describe is refused before
// any of it is written, however the byte count would wrap.
#include "cdaconv/output/output.h"
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

TEST(audio_output_wav_win32, refuses_data_a_wav_header_cannot_describe)
{
    static_assert(sizeof(size_t) == 4, "the 32-bit build");
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string path = std::string(temp) + "cda-wav-limit-" + std::to_string(GetCurrentProcessId()) + ".wav";
    std::string error;
    std::unique_ptr<audio_output> out = audio_output_create(audio_container::wav, path.c_str(), {}, error);
    ASSERT_NE(out, nullptr) << error;
    const std::vector<int16_t> block(2 * 1000, 0x1234);
    ASSERT_TRUE(out->write(block.data(), 1000, error)) << error;
    // 2^30 stereo frames are 4 GiB: 0 in a 32-bit byte count.
    EXPECT_FALSE(out->write(block.data(), size_t{1} << 30, error));
    EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
    // 1,073,741,000 frames: a sum that wraps to below 4 GiB in 32 bits.
    EXPECT_FALSE(out->write(block.data(), 1073741000u, error));
    ASSERT_TRUE(out->finish(error)) << error;
    out.reset();

    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long long>(in.tellg()), 44 + 4000);
    in.close();
    DeleteFileA(path.c_str());
}
