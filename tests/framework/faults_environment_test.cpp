// The fault controls read from CDA_HOST_FAIL; the test's CTest entry sets
// CDA_HOST_FAIL=new_packet:2,bogus:1,alloc_frame:1,new_stream:x
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "framework/framework_host.h"

namespace {

TEST(framework_faults, environment_sets_the_countdowns)
{
    const char* setting = std::getenv("CDA_HOST_FAIL");
    ASSERT_NE(setting, nullptr) << "run through CTest, which sets CDA_HOST_FAIL";
    ASSERT_STREQ(setting, "new_packet:2,bogus:1,alloc_frame:1,new_stream:x");

    AVPacket pkt;
    av_init_packet(&pkt);
    EXPECT_EQ(av_new_packet(&pkt, 4), 0);
    av_free_packet(&pkt);
    EXPECT_EQ(av_new_packet(&pkt, 4), AVERROR_ENOMEM);  // the 2nd
    EXPECT_EQ(av_new_packet(&pkt, 4), 0);
    av_free_packet(&pkt);

    EXPECT_EQ(avcodec_alloc_frame(), nullptr);  // the 1st
    AVFrame* frame = avcodec_alloc_frame();
    EXPECT_NE(frame, nullptr);
    std::free(frame);

    // "new_stream:x" is malformed and ignored.
    AVFormatContext s{};
    AVStream* st = av_new_stream(&s, 0);
    ASSERT_NE(st, nullptr);
    std::free(st->codec);
    std::free(st);
}

}  // namespace
