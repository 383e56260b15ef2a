// The "cda_audio" decoder as the framework opens it: init, pass-through
// decode, close; and a whole track decoded through it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <algorithm>

#include "framework/framework_faults.h"
#include "tests/plugin/plugin_harness.h"

namespace {

// Gives each test the registered decoder and a zeroed context, and closes that context afterwards.
// The close also runs where a test has already closed the context or never opened it, so it has to
// cope with an empty one.
class cda_audio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves the helper. This wrapper stops the setup
        // as well, so no test goes on without the plugin.
        ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
        codec = avcodec_find_decoder(CODEC_ID_CDA);
        ASSERT_NE(codec, nullptr);
    }
    void TearDown() override { avcodec_close(&ctx); }

    // Sets what the decoder needs before it is opened. It asserts inside, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop at a failed opening.
    void open(int channels)
    {
        ctx.channels = channels;
        ctx.sample_rate = 44100;
        ASSERT_EQ(avcodec_open(&ctx, codec), 0);
    }

    AVCodec* codec = nullptr;
    AVCodecContext ctx{};
};

// 131 is odd, so the values repeat only after 256 bytes and a copy shifted by a few bytes does not
// match. The seed gives each packet different content.
bytes numbered(size_t n, uint8_t seed)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 131 + seed);
    return b;
}

}  // namespace

TEST_F(cda_audio, init_sets_frame_size_block_align_and_a_key_frame)
{
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        ASSERT_NO_FATAL_FAILURE(open(channels));
        EXPECT_EQ(ctx.frame_size, 2352);
        // Two bytes for each channel's sample: 4 for stereo and 2 for mono.
        EXPECT_EQ(ctx.block_align, channels * 2);
        ASSERT_NE(ctx.coded_frame, nullptr);
        EXPECT_EQ(ctx.coded_frame->key_frame, 1);
        // Nothing else of the context is init's to set.
        EXPECT_EQ(ctx.channels, channels);
        EXPECT_EQ(ctx.sample_rate, 44100);
        EXPECT_EQ(ctx.sample_fmt, SampleFormat{});
        EXPECT_EQ(avcodec_close(&ctx), 0);
        // Cleared so that the second round starts from zeros and cannot pass on values left by the
        // first.
        ctx = AVCodecContext{};
    }
}

// Every channel count from 1 to 255 gives its block alignment; a failed init
// sets nothing: no frame record, and the fields keep what they held.
TEST_F(cda_audio, init_rows)
{
    struct init_row {
        int channels;
        bool no_frame_record;
        int result;
    } rows[] = {
        {1, false, 0},
        {6, false, 0},
        {255, false, 0},
        {2, true, AVERROR_ENOMEM},
        {0, false, AVERROR_EINVAL},
        {-1, false, AVERROR_EINVAL},
        {256, false, AVERROR_EINVAL},
        {INT_MAX, false, AVERROR_EINVAL},
        {INT_MIN, false, AVERROR_EINVAL},
        {INT_MAX / 2 + 1, false, AVERROR_EINVAL},  // channels x 2 overflows int
    };
    for (const init_row& row : rows) {
        SCOPED_TRACE(row.channels);
        AVCodecContext c{};
        c.channels = row.channels;
        // Values that a successful init cannot leave: the frame size would be 2352, and a block
        // alignment is even. Finding them afterwards proves that a failed init did not touch the
        // fields.
        c.frame_size = 777;
        c.block_align = 555;
        if (row.no_frame_record)
            host_fail_alloc_frame(1);
        // Called on the codec directly, so the result and the fields are the decoder's own doing
        // and not the framework's.
        EXPECT_EQ(codec->init(&c), row.result);
        if (row.result == 0) {
            EXPECT_EQ(c.frame_size, 2352);
            EXPECT_EQ(c.block_align, row.channels * 2);
            ASSERT_NE(c.coded_frame, nullptr);
            EXPECT_EQ(c.coded_frame->key_frame, 1);
            EXPECT_EQ(avcodec_close(&c), 0);
        } else {
            EXPECT_EQ(c.frame_size, 777);
            EXPECT_EQ(c.block_align, 555);
            EXPECT_EQ(c.coded_frame, nullptr);
        }
        EXPECT_EQ(c.channels, row.channels);
    }
    // The same allocation failure once more, this time through the framework, which must pass the
    // decoder's error on unchanged.
    host_fail_alloc_frame(1);
    ctx.channels = 2;
    EXPECT_EQ(avcodec_open(&ctx, codec), AVERROR_ENOMEM);
}

// Each packet comes out byte for byte, whatever its size or content, and
// nothing is written behind it.
TEST_F(cda_audio, decode_copies_each_packet_whole)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    bytes dts_like = numbered(9408, 7);
    const uint8_t sync[] = {0xFF, 0x1F, 0x00, 0xE8, 0xF1, 0x07, 0xFE, 0x7F, 0x01, 0x80};
    std::copy(std::begin(sync), std::end(sync), dts_like.begin() + 100);
    // The sizes include one byte over a sector, a single byte, three bytes over two sectors, and
    // nothing at all. None of these need be a whole number of 4-byte sample blocks, so the decoder
    // may neither round nor reject them. The last packet carries a marker inside and must be
    // copied like the others.
    const bytes packets[] = {numbered(9408, 1), numbered(2353, 2), numbered(1, 3), numbered(4707, 4), bytes{},
                             dts_like};
    for (const bytes& packet : packets) {
        SCOPED_TRACE(packet.size());
        bytes out(AVCODEC_MAX_AUDIO_FRAME_SIZE, 0xAB);
        // Goes in as the room in the output and comes back as the number of bytes written, so it
        // must be set again before each call.
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int size = static_cast<int>(packet.size());
        EXPECT_EQ(codec->decode(&ctx, out.data(), &out_size, packet.data(), size), size);
        EXPECT_EQ(out_size, size);
        EXPECT_TRUE(std::equal(packet.begin(), packet.end(), out.begin()));
        EXPECT_EQ(out[packet.size()], 0xAB);
    }
}

TEST_F(cda_audio, decode_refuses_a_packet_larger_than_the_room)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    const bytes packet = numbered(9408, 5);
    // One byte too few, and no room at all.
    for (int room : {9407, 0}) {
        SCOPED_TRACE(room);
        bytes out(9408, 0xAB);
        int out_size = room;
        EXPECT_EQ(codec->decode(&ctx, out.data(), &out_size, packet.data(), 9408), -1);
        EXPECT_EQ(out_size, 0);
        // The refusal is all or nothing: no part of the packet may reach the output, not even the
        // part that would fit.
        EXPECT_EQ(out, bytes(9408, 0xAB));
    }
    // Exactly as much room as the packet is enough.
    bytes out(9408);
    int out_size = 9408;
    EXPECT_EQ(avcodec_decode_audio2(&ctx, reinterpret_cast<int16_t*>(out.data()), &out_size, packet.data(), 9408),
              9408);
    EXPECT_EQ(out, packet);
}

// A track read and decoded through the framework gives the image's bytes.
TEST_F(cda_audio, a_track_decodes_to_its_sectors)
{
    // The track starts at sector 300, and its 1003 sectors are not a multiple of four.
    const test_disc disc('A', marked_tracks({300, 1003}));
    input_file file("A:\\Track02.cda");
    ASSERT_EQ(file.result(), 0);
    ASSERT_EQ(file.stream()->codec->codec_id, CODEC_ID_CDA);
    AVCodecContext* stream_ctx = file.stream()->codec;
    // Opens the stream's own context and not the fixture's, so the channel count comes from the
    // opened file. The alignment of 4 below confirms that it is stereo.
    ASSERT_EQ(avcodec_open(stream_ctx, codec), 0);
    EXPECT_EQ(stream_ctx->block_align, 4);

    bytes pcm;
    bytes packet;
    // Any nonzero result ends the loop, an error as well as the end of the file. A track cut short
    // is caught by the comparison with the image.
    while (file.read(&packet) == 0) {
        // The vector counts 16-bit samples while out_size counts bytes, hence the half.
        std::vector<int16_t> out(AVCODEC_MAX_AUDIO_FRAME_SIZE / 2);
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int size = static_cast<int>(packet.size());
        ASSERT_EQ(avcodec_decode_audio2(stream_ctx, out.data(), &out_size, packet.data(), size), size);
        ASSERT_EQ(out_size, size);
        const auto* first = reinterpret_cast<const uint8_t*>(out.data());
        pcm.insert(pcm.end(), first, first + out_size);
    }
    // Compared as a plain bool so that a failure prints the decoded size, to be held against 1003
    // * 2352 = 2359056 bytes, and not the contents of both buffers.
    EXPECT_EQ(pcm == disc.bin_sectors(300, 1003), true) << pcm.size();
    // av_close_input_file closes the decoder still open on the stream.
}
