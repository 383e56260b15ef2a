// libdca prints on standard error when a frame is damaged; the framework's
// DTS decoder lets none of it through. The same input through Debian's
// libdca shows that it does print.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/framework_host.h"
#include "tests/framework/codec/dts_noise.h"

extern "C" {
#include <dca.h>
}

namespace {

using bytes = std::vector<uint8_t>;

// Noise with DTS sync words and plausible headers every 613 bytes: frames
// that libdca starts to decode and then finds damaged.
bytes damaged_frames()
{
    return dts_sprinkle_syncs(dts_noise(20 * 9408));
}

// What `work` writes to file descriptor 2 (the test runs on one thread).
std::string standard_error_of(const std::function<void()>& work)
{
    char path[] = "/tmp/cda_dts_quiet_XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    work();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(file);
    unlink(path);
    return text;
}

TEST(dts_decoder_quiet, libdcas_messages_on_damaged_frames_stay_away_from_standard_error)
{
    const bytes input = damaged_frames();

    // Debian's libdca itself, frame by frame, as the decoder drives it.
    const std::string libdca_says = standard_error_of([&] {
        dca_state_t* state = dca_init(0);
        ASSERT_NE(state, nullptr);
        std::vector<uint8_t> frame(256 * 1024, 0);
        for (size_t at = 0; at + 16 < input.size(); ++at) {
            uint32_t header[6] = {};
            std::memcpy(header, &input[at], 16);
            int flags = 0, rate = 0, bit_rate = 0, samples = 0;
            const int length = dca_syncinfo(state, reinterpret_cast<uint8_t*>(header), &flags, &rate, &bit_rate,
                                            &samples);
            if (length <= 0 || at + static_cast<size_t>(length) > input.size())
                continue;
            std::fill(frame.begin(), frame.end(), 0);
            std::memcpy(frame.data(), &input[at], static_cast<size_t>(length));
            flags |= DCA_LFE;
            level_t level = 1;
            if (dca_frame(state, frame.data(), &flags, &level, 0) == 0)
                for (int b = 0; b < dca_blocks_num(state) && dca_block(state) == 0; ++b) {
                }
        }
        dca_free(state);
    });
    ASSERT_FALSE(libdca_says.empty()) << "the input makes libdca print nothing";

    const std::string decoder_says = standard_error_of([&] {
        avcodec_register_all();
        AVCodec* codec = avcodec_find_decoder(CODEC_ID_DTS);
        ASSERT_NE(codec, nullptr);
        AVCodecContext ctx{};
        ASSERT_EQ(avcodec_open(&ctx, codec), 0);
        std::vector<int16_t> out(AVCODEC_MAX_AUDIO_FRAME_SIZE / 2);
        for (size_t at = 0; at < input.size(); at += 9408) {
            int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
            avcodec_decode_audio2(&ctx, out.data(), &out_size, &input[at], 9408);
        }
        avcodec_close(&ctx);
    });
    EXPECT_EQ(decoder_says, "");
}

}  // namespace
