// The DTS decoder's libdca is compiled from Debian's source with patches of
// ours for speed (tools/third_party/libdca/); Debian's own build of the same
// version, the system's shared libdca, is the reference they must keep to.
// Every fixture stream through the framework's decoder against a plain
// decoding loop over Debian's libdca, sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/codec/dts_channel_map.h"
#include "framework/framework_host.h"
#include "tests/support/test_files.h"

extern "C" {
#include <dca.h>
}

namespace {

using pcm = std::vector<int16_t>;

constexpr size_t kPacketBytes = 9408;

// The stream through the framework's decoder, in CD packets.
pcm framework_decoding(const std::vector<uint8_t>& stream)
{
    avcodec_register_all();
    AVCodecContext ctx{};
    AVCodec* codec = avcodec_find_decoder(CODEC_ID_DTS);
    EXPECT_NE(codec, nullptr);
    if (codec == nullptr || avcodec_open(&ctx, codec) != 0)
        return {};
    pcm out, buffer(AVCODEC_MAX_AUDIO_FRAME_SIZE / 2);
    for (size_t at = 0; at <= stream.size(); at += kPacketBytes) {
        const int size = static_cast<int>(std::min(kPacketBytes, stream.size() - at));
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        avcodec_decode_audio2(&ctx, buffer.data(), &out_size, size > 0 ? stream.data() + at : nullptr, size);
        out.insert(out.end(), buffer.begin(), buffer.begin() + out_size / 2);
    }
    avcodec_close(&ctx);
    return out;
}

int16_t to_pcm16(float sample)
{
    const float v = sample * 32768.0f;
    if (std::isnan(v))
        return 0;
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(std::lrint(v));
}

// The stream's frames one after the other through Debian's libdca, each in
// its own channels (the stream's arrangement with its LFE), put in the
// framework's channel order.
pcm debian_decoding(const std::vector<uint8_t>& stream)
{
    dca_state_t* state = dca_init(0);
    EXPECT_NE(state, nullptr);
    if (state == nullptr)
        return {};
    // Aligned, with zeros past the frame, as the framework's decoder gives it.
    std::vector<uint32_t> frame((stream.size() + 512 * 1024) / 4);
    pcm out;
    for (size_t at = 0; at + 16 <= stream.size();) {
        uint32_t header[6] = {};
        std::memcpy(header, stream.data() + at, 16);
        int flags = 0, rate = 0, bit_rate = 0, samples = 0;
        const int length =
            dca_syncinfo(state, reinterpret_cast<uint8_t*>(header), &flags, &rate, &bit_rate, &samples);
        if (length <= 0 || at + static_cast<size_t>(length) > stream.size()) {
            ++at;
            continue;
        }
        std::memset(frame.data(), 0, frame.size() * 4);
        std::memcpy(frame.data(), stream.data() + at, static_cast<size_t>(length));
        int output = (flags & DCA_CHANNEL_MASK) | DCA_LFE;
        level_t level = 1;
        dts_channel_map map{};
        EXPECT_EQ(dca_frame(state, reinterpret_cast<uint8_t*>(frame.data()), &output, &level, 0), 0) << at;
        EXPECT_TRUE(dts_channel_map_for(output, &map));
        for (int b = 0; b < dca_blocks_num(state); ++b) {
            EXPECT_EQ(dca_block(state), 0) << "block " << b << " of the frame at " << at;
            const sample_t* s = dca_samples(state);
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < map.channels; ++c)
                    out.push_back(to_pcm16(s[map.source[c] * 256 + i]));
        }
        at += static_cast<size_t>(length);
    }
    dca_free(state);
    return out;
}

class dts_decoder_libdca : public testing::TestWithParam<const char*> {};

TEST_P(dts_decoder_libdca, gives_the_samples_of_debians_libdca)
{
    const std::vector<uint8_t> stream = read_file(std::string(CDA_FIXTURE_DIR) + "/" + GetParam());
    ASSERT_FALSE(stream.empty()) << GetParam();
    const pcm ours = framework_decoding(stream);
    const pcm debian = debian_decoding(stream);
    ASSERT_GT(debian.size(), 0u);
    ASSERT_EQ(ours.size(), debian.size());
    // The cosine modulation's fast DCTs round otherwise than the matrices
    // (by some 10^-14 of full scale): a sample at a rounding edge may come
    // out one step apart. Nothing else may differ.
    size_t apart = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_LE(std::abs(ours[i] - debian[i]), 1) << "sample " << i;
        apart += ours[i] != debian[i];
    }
    EXPECT_LE(apart, ours.size() / 100000) << apart << " of " << ours.size() << " samples one step apart";
}

INSTANTIATE_TEST_SUITE_P(fixtures, dts_decoder_libdca,
                         testing::Values("dts_stereo.dts", "dts_stereo_le16.bin", "dts_stereo_be14.bin",
                                         "dts_stereo_le14.bin", "dts_stereo_24k_le14.bin", "dts_stereo_24k_be16.bin",
                                         "dts_51.dts", "dts_51_le14.bin"),
                         [](const testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

}  // namespace
