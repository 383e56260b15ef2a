// Opening, running and closing decoders on codec contexts.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/framework_faults.h"
#include "framework/framework_host.h"

namespace {

// A decoder that checks what the framework gives it and copies its input.
struct probe_decoder {
    // The codec callbacks receive no test object, so results and settings are static and outlast a
    // test.
    static inline bool priv_was_zero = false;
    static inline int init_result = 0;
    static inline int decode_result = 0;  // 0: the input size
    static inline int claim_extra = 0;    // bytes reported beyond those written
    static inline int last_capacity = -1;
    static inline int closes = 0;

    // Allocates the frame before returning init_result, so a forced failure leaves avcodec_open
    // with a frame and private data to free.
    static int init(AVCodecContext* c)
    {
        const auto* p = static_cast<const unsigned char*>(c->priv_data);
        priv_was_zero = p != nullptr;
        // The bound matches priv_data_size in the codec below; a larger one would read past what
        // was asked for.
        for (int i = 0; p != nullptr && i < 64; ++i)
            priv_was_zero = priv_was_zero && p[i] == 0;
        c->coded_frame = avcodec_alloc_frame();
        if (c->coded_frame == nullptr)
            return AVERROR_ENOMEM;
        c->coded_frame->key_frame = 1;
        return init_result;
    }
    static int decode(AVCodecContext*, void* out, int* out_size, const uint8_t* buf, int size)
    {
        // Recorded before the forced error and before the size is overwritten, so it holds the
        // capacity as passed in.
        last_capacity = *out_size;
        if (decode_result < 0)
            return decode_result;
        // The copy stays within the capacity and claim_extra only raises the reported size, so a
        // false claim never writes out of bounds.
        const int n = size < *out_size ? size : *out_size;
        std::memcpy(out, buf, size_t(n));
        *out_size = n + claim_extra;
        return size;
    }
    static int close(AVCodecContext*)
    {
        ++closes;
        return 0;
    }
};

AVCodec decoder = {
    .name = "probe_decoder",
    .type = CODEC_TYPE_AUDIO,
    .id = CODEC_ID_CDA,
    .priv_data_size = 64,
    .init = probe_decoder::init,
    .close = probe_decoder::close,
    .decode = probe_decoder::decode,
};

class codec_context : public ::testing::Test {
protected:
    // Resets the settings and the close count, which would otherwise carry over from the test
    // before. The other two fields are written by init and decode.
    void SetUp() override
    {
        probe_decoder::init_result = 0;
        probe_decoder::decode_result = 0;
        probe_decoder::claim_extra = 0;
        probe_decoder::closes = 0;
    }
    // Zeroed anew for each test, since the fixture is constructed for each; avcodec_open refuses a
    // context already open.
    AVCodecContext ctx{};
};

TEST_F(codec_context, open_decode_close)
{
    ASSERT_EQ(avcodec_open(&ctx, &decoder), 0);
    EXPECT_TRUE(probe_decoder::priv_was_zero);
    EXPECT_EQ(ctx.codec, &decoder);
    ASSERT_NE(ctx.coded_frame, nullptr);
    EXPECT_EQ(avcodec_open(&ctx, &decoder), AVERROR_EINVAL);  // already open

    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    int16_t out[8] = {};
    int out_size = sizeof out;
    EXPECT_EQ(avcodec_decode_audio2(&ctx, out, &out_size, in, sizeof in), 6);
    // Eight int16_t make 16: the capacity is in bytes, not samples.
    EXPECT_EQ(probe_decoder::last_capacity, 16);
    EXPECT_EQ(out_size, 6);
    EXPECT_EQ(std::memcmp(out, in, 6), 0);

    EXPECT_EQ(avcodec_close(&ctx), 0);
    EXPECT_EQ(probe_decoder::closes, 1);
    EXPECT_EQ(ctx.codec, nullptr);
    EXPECT_EQ(ctx.priv_data, nullptr);
    EXPECT_EQ(ctx.coded_frame, nullptr);  // freed (asan finds a leak otherwise)
}

TEST_F(codec_context, failed_init_undoes_the_open_and_returns_its_error)
{
    probe_decoder::init_result = -42;
    EXPECT_EQ(avcodec_open(&ctx, &decoder), -42);
    EXPECT_EQ(ctx.codec, nullptr);
    EXPECT_EQ(ctx.priv_data, nullptr);
    EXPECT_EQ(ctx.coded_frame, nullptr);

    // The frame allocation inside init fails this once. With init_result back at 0, the error can
    // come only from there, and the open after it succeeds.
    host_fail_alloc_frame(1);
    probe_decoder::init_result = 0;
    EXPECT_EQ(avcodec_open(&ctx, &decoder), AVERROR_ENOMEM);
    EXPECT_EQ(ctx.codec, nullptr);
    // The context can be opened again afterwards.
    ASSERT_EQ(avcodec_open(&ctx, &decoder), 0);
    EXPECT_EQ(avcodec_close(&ctx), 0);
}

TEST_F(codec_context, decode_errors)
{
    ASSERT_EQ(avcodec_open(&ctx, &decoder), 0);
    const uint8_t in[4] = {};
    int16_t out[4];

    probe_decoder::decode_result = -5;
    // Starts at 8 and the failing decoder leaves it alone, so the 0 expected below has to be set
    // by avcodec_decode_audio2.
    int out_size = sizeof out;
    EXPECT_EQ(avcodec_decode_audio2(&ctx, out, &out_size, in, 4), -5);
    EXPECT_EQ(out_size, 0);

    // A decoder claiming more output than fits is refused.
    probe_decoder::decode_result = 0;
    probe_decoder::claim_extra = 1;
    // Offers half of the 8-byte array: the decoder writes 4 bytes and reports 5, one more than
    // offered.
    out_size = 4;
    EXPECT_EQ(avcodec_decode_audio2(&ctx, out, &out_size, in, 4), AVERROR_EINVAL);
    EXPECT_EQ(out_size, 0);
    avcodec_close(&ctx);

    // The refused call left 0 here; restoring the capacity leaves the closed context as the reason
    // for the error.
    out_size = sizeof out;
    EXPECT_EQ(avcodec_decode_audio2(&ctx, out, &out_size, in, 4), AVERROR_EINVAL);  // not open
}

TEST_F(codec_context, codec_without_private_data_gets_none)
{
    // A copy, so the shared decoder keeps its settings. It also has no init, which avcodec_open
    // must accept.
    AVCodec plain = decoder;
    plain.priv_data_size = 0;
    plain.init = nullptr;
    ASSERT_EQ(avcodec_open(&ctx, &plain), 0);
    EXPECT_EQ(ctx.priv_data, nullptr);
    EXPECT_EQ(avcodec_close(&ctx), 0);
    EXPECT_EQ(avcodec_close(&ctx), 0);  // closing a closed context is harmless
}

}  // namespace
