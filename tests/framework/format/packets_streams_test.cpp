// Packets and streams as the framework hands them to input formats.
#include <gtest/gtest.h>

#include "framework/framework_host.h"

namespace {

TEST(av_new_packet, payload_has_zero_padding_and_frees_through_destruct)
{
    for (int size : {0, 1, 9408}) {
        AVPacket pkt;
        pkt.data = nullptr;
        ASSERT_EQ(av_new_packet(&pkt, size), 0) << size;
        ASSERT_NE(pkt.data, nullptr);
        EXPECT_EQ(pkt.size, size);
        EXPECT_NE(pkt.destruct, nullptr);
        EXPECT_EQ(pkt.pts, AV_NOPTS_VALUE);
        EXPECT_EQ(pkt.stream_index, 0);
        for (int i = 0; i < FF_INPUT_BUFFER_PADDING_SIZE; ++i)
            EXPECT_EQ(pkt.data[size + i], 0) << "padding byte " << i << " of " << size;
        pkt.data[0] = 1;  // the payload is writable (asan checks the bounds)
        av_free_packet(&pkt);
        EXPECT_EQ(pkt.data, nullptr);
        EXPECT_EQ(pkt.size, 0);
        EXPECT_EQ(pkt.destruct, nullptr);
    }
}

TEST(av_new_packet, impossible_sizes_fail_without_payload)
{
    for (int size : {-1, INT32_MAX}) {
        AVPacket pkt;
        av_init_packet(&pkt);
        EXPECT_LT(av_new_packet(&pkt, size), 0) << size;
        EXPECT_EQ(pkt.data, nullptr);
    }
}

TEST(av_free_packet, leaves_payloads_it_does_not_own)
{
    uint8_t own[4] = {1, 2, 3, 4};
    AVPacket pkt;
    av_init_packet(&pkt);
    pkt.data = own;
    pkt.size = 4;
    av_free_packet(&pkt);  // no destruct: nothing is freed (asan would catch a free)
    EXPECT_EQ(pkt.data, nullptr);
    EXPECT_EQ(own[3], 4);
}

// Streams as the library makes them: MPEG timing, no start or duration,
// the codec context's defaults (a default bit rate only without an input
// format, that is when muxing).
TEST(av_new_stream, appends_streams_with_the_library_defaults_up_to_the_limit)
{
    AVFormatContext s{};
    for (int i = 0; i < MAX_STREAMS; ++i) {
        AVStream* st = av_new_stream(&s, 100 + i);
        ASSERT_NE(st, nullptr) << i;
        EXPECT_EQ(s.streams[i], st);
        EXPECT_EQ(st->index, i);
        EXPECT_EQ(st->id, 100 + i);
        EXPECT_EQ(st->time_base.num, 1);
        EXPECT_EQ(st->time_base.den, 90000);
        EXPECT_EQ(st->pts_wrap_bits, 33);
        EXPECT_EQ(st->start_time, AV_NOPTS_VALUE);
        EXPECT_EQ(st->duration, AV_NOPTS_VALUE);
        EXPECT_EQ(st->cur_dts, 0);
        EXPECT_EQ(st->need_parsing, AVSTREAM_PARSE_NONE);
        ASSERT_NE(st->codec, nullptr);
        EXPECT_EQ(st->codec->codec_type, CODEC_TYPE_UNKNOWN);
        EXPECT_EQ(st->codec->codec_id, CODEC_ID_NONE);
        EXPECT_EQ(st->codec->sample_fmt, SAMPLE_FMT_S16);
        EXPECT_EQ(st->codec->bit_rate, 200000);
        EXPECT_EQ(st->codec->codec_name[0], '\0');
        EXPECT_EQ(st->codec->coded_frame, nullptr);
    }
    EXPECT_EQ(s.nb_streams, unsigned(MAX_STREAMS));
    EXPECT_EQ(av_new_stream(&s, 0), nullptr);
    EXPECT_EQ(s.nb_streams, unsigned(MAX_STREAMS));
    EXPECT_EQ(av_new_stream(nullptr, 0), nullptr);
    for (unsigned i = 0; i < s.nb_streams; ++i) {
        std::free(s.streams[i]->codec);
        std::free(s.streams[i]);
    }
}

}  // namespace
