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

// On the DTS stream the framework's parser runs (need_parsing), so the
// decoder gets one whole frame a packet, the bytes before the first frame
// and after the last going with those; the packets are still the sectors'
// bytes, after a seek too.
TEST_P(cda_dts_track, reaches_the_decoder_one_frame_a_packet)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const bytes stream = fixture(GetParam());
    ASSERT_GT(stream.size(), 100000u) << "fixture " << GetParam() << " missing";
    constexpr size_t lead = 1000;  // bytes of silence before the first frame
    const uint32_t sectors = static_cast<uint32_t>((lead + stream.size()) / cd_sector_bytes) + 10;
    const test_disc disc('T', {bytes_track(sectors, stream, lead)});

    bytes sectors_read;
    {
        input_file raw("T:\\Track01.cda");
        ASSERT_EQ(raw.result(), 0);
        ASSERT_EQ(raw.read_to_end(sectors_read), AVERROR_EIO);
    }
    ASSERT_EQ(sectors_read.size(), size_t(sectors) * cd_sector_bytes);

    input_file file("T:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    ASSERT_EQ(file.stream()->codec->codec_id, CODEC_ID_DTS);
    EXPECT_EQ(file.stream()->need_parsing, AVSTREAM_PARSE_FULL);

    dts_decoding decoder;
    ASSERT_TRUE(decoder.opened());
    std::vector<bytes> frames;
    bytes packet;
    int ret;
    while ((ret = file.read_frame(&packet)) == 0) {
        // Each packet is one frame: it decodes at once into one frame's
        // samples (512 stereo sample frames).
        const size_t before = decoder.pcm.size();
        decoder.decode(packet.data(), static_cast<int>(packet.size()));
        EXPECT_EQ(decoder.pcm.size() - before, 512u * 4) << "packet " << frames.size();
        frames.push_back(packet);
    }
    EXPECT_EQ(ret, AVERROR_EIO);
    ASSERT_EQ(frames.size(), 259u);  // the fixture's 3 s of frames
    const bytes sync(stream.begin(), stream.begin() + 4);
    EXPECT_EQ(bytes(frames[0].begin() + lead, frames[0].begin() + lead + 4), sync);
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(bytes(frames[i].begin(), frames[i].begin() + 4), sync) << "packet " << i;
    bytes joined;
    for (const bytes& f : frames)
        joined.insert(joined.end(), f.begin(), f.end());
    EXPECT_EQ(joined == sectors_read, true) << joined.size() << " bytes of " << sectors_read.size();

    // A seek drops what the parser held: reading resumes at sector 75.
    ASSERT_EQ(file.seek(1'000'000, -1), 0);
    bytes after_seek;
    while (file.read_frame(&packet) == 0)
        after_seek.insert(after_seek.end(), packet.begin(), packet.end());
    EXPECT_EQ(after_seek == bytes(sectors_read.begin() + 75 * cd_sector_bytes, sectors_read.end()), true)
        << after_seek.size();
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
