// A DTS-CD track: the open declares CODEC_ID_DTS, and the framework's own DTS
// decoder turns the track's raw sectors into PCM.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/plugin/plugin_harness.h"
#include "tests/support/param_name.h"
#include "tests/support/test_files.h"

namespace {

// A track holding `stream` from its first sector, zeros after its end.
disc_image_track dts_track(const bytes& stream)
{
    return bytes_track(static_cast<uint32_t>((stream.size() + cd_sector_bytes - 1) / cd_sector_bytes) + 10, stream);
}

// Decodes packets with the framework's decoder for CODEC_ID_DTS.
class dts_decoding {
public:
    dts_decoding()
    {
        ctx_.channels = 2;
        ctx_.sample_rate = 44100;
        opened_ = avcodec_open(&ctx_, avcodec_find_decoder(CODEC_ID_DTS)) == 0;
    }
    ~dts_decoding() { avcodec_close(&ctx_); }
    dts_decoding(const dts_decoding&) = delete;
    dts_decoding& operator=(const dts_decoding&) = delete;

    bool opened() const { return opened_; }

    void decode(const uint8_t* data, int size)
    {
        std::vector<uint8_t> out(AVCODEC_MAX_AUDIO_FRAME_SIZE);
        int out_size = static_cast<int>(out.size());
        EXPECT_EQ(avcodec_decode_audio2(&ctx_, reinterpret_cast<int16_t*>(out.data()), &out_size, data, size), size);
        pcm.insert(pcm.end(), out.begin(), out.begin() + out_size);
    }

    bytes pcm;

private:
    AVCodecContext ctx_{};
    bool opened_ = false;
};

}  // namespace

class cda_dts_track : public ::testing::TestWithParam<const char*> {};

TEST_P(cda_dts_track, is_declared_dts_and_decodes_through_the_framework)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const bytes stream = fixture(GetParam());
    ASSERT_GT(stream.size(), 100000u) << "fixture " << GetParam() << " missing";
    const test_disc disc('T', {dts_track(stream)});

    input_file file("T:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    const AVCodecContext* c = file.stream()->codec;
    EXPECT_EQ(c->codec_id, CODEC_ID_DTS);
    EXPECT_EQ(c->codec_type, CODEC_TYPE_AUDIO);
    EXPECT_STREQ(c->codec_name, "CDA");
    EXPECT_EQ(c->channels, 2);
    EXPECT_EQ(c->sample_rate, 44100);
    EXPECT_EQ(file.stream()->id, 1);
    EXPECT_EQ(file.stream()->start_time, 0);

    dts_decoding through_plugin;
    ASSERT_TRUE(through_plugin.opened());
    bytes packet;
    size_t read = 0;
    while (file.read(&packet) == 0) {
        if (read < stream.size()) {  // the packets are the raw sectors
            const size_t n = std::min(packet.size(), stream.size() - read);
            EXPECT_TRUE(std::equal(packet.begin(), packet.begin() + long(n), stream.begin() + long(read)));
        }
        read += packet.size();
        through_plugin.decode(packet.data(), static_cast<int>(packet.size()));
    }

    // The same stream handed to the decoder directly gives the same samples.
    dts_decoding direct;
    ASSERT_TRUE(direct.opened());
    for (size_t at = 0; at < stream.size(); at += 9408)
        direct.decode(stream.data() + at, static_cast<int>(std::min<size_t>(9408, stream.size() - at)));

    // 3 s of 512-sample stereo frames: 259 frames of 2,048 bytes of PCM.
    EXPECT_EQ(through_plugin.pcm.size(), 259u * 512 * 4);
    EXPECT_EQ(through_plugin.pcm == direct.pcm, true);
    EXPECT_TRUE(std::any_of(through_plugin.pcm.begin(), through_plugin.pcm.end(), [](uint8_t b) { return b != 0; }));
}

INSTANTIATE_TEST_SUITE_P(packings, cda_dts_track,
                         ::testing::Values("dts_stereo_le14.bin", "dts_stereo_be16.bin", "dts_stereo_be14.bin"),
                         [](const auto& param_info) { return param_name(param_info.param); });

// The same stream starting after the track's first eight sectors is not
// looked for: the track stays CODEC_ID_CDA.
TEST(cda_dts_track, frames_after_the_first_eight_sectors_are_not_looked_for)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const bytes stream = fixture("dts_stereo_le14.bin");
    ASSERT_FALSE(stream.empty());
    const test_disc disc('U', {bytes_track(400, stream, 8 * cd_sector_bytes)});
    input_file file("U:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    EXPECT_EQ(file.stream()->codec->codec_id, CODEC_ID_CDA);
}
