// The framework's lists of input formats and decoders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework_host.h"

namespace {

int never(AVCodecContext*, void*, int*, const uint8_t*, int) { return 0; }

// A list that links a record to itself has no end: the walks stop after
// more records than any test registers, and the names then differ.
constexpr size_t walk_limit = 64;

std::vector<std::string> format_names()
{
    std::vector<std::string> names;
    for (const AVInputFormat* f = av_iformat_next(nullptr); f != nullptr && names.size() < walk_limit;
         f = av_iformat_next(f))
        names.push_back(f->name);
    return names;
}

std::vector<std::string> codec_names()
{
    std::vector<std::string> names;
    for (const AVCodec* c = av_codec_next(nullptr); c != nullptr && names.size() < walk_limit; c = av_codec_next(c))
        names.push_back(c->name);
    return names;
}

// Each registration walks to the end of the list and appends the record
// there with a null next: the last record again changes nothing, an earlier
// one again cuts off those registered after it (libavformat 52's
// av_register_input_format does the same).
TEST(registry, input_formats_are_appended_and_a_repeat_links_as_the_real_list_does)
{
    static AVInputFormat first = {.name = "first"};
    static AVInputFormat second = {.name = "second"};
    static AVInputFormat third = {.name = "third"};
    av_register_input_format(&first);
    av_register_input_format(&second);
    av_register_input_format(&third);
    av_register_input_format(&third);
    av_register_input_format(nullptr);
    ASSERT_EQ(format_names(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(third.next, nullptr);

    av_register_input_format(&second);
    EXPECT_EQ(format_names(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(second.next, nullptr);
    EXPECT_EQ(av_find_input_format("second"), &second);
    EXPECT_EQ(av_find_input_format("third"), nullptr);
    EXPECT_EQ(av_find_input_format(nullptr), nullptr);
}

TEST(registry, decoders_are_appended_and_found_by_id)
{
    const size_t before = codec_names().size();
    // An encoder-only record of the same id is no decoder.
    static AVCodec encoder = {.name = "pcm_encoder", .id = CODEC_ID_PCM_S16LE};
    static AVCodec pcm = {.name = "pcm", .id = CODEC_ID_PCM_S16LE, .decode = never};
    static AVCodec cda = {.name = "cda_audio", .id = CODEC_ID_CDA, .decode = never};
    register_avcodec(&encoder);
    register_avcodec(&pcm);
    register_avcodec(&cda);
    register_avcodec(&cda);

    const auto names = codec_names();
    ASSERT_EQ(names.size(), before + 3);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"pcm_encoder", "pcm", "cda_audio"}));
    EXPECT_EQ(avcodec_find_decoder(CODEC_ID_PCM_S16LE), &pcm);
    EXPECT_EQ(avcodec_find_decoder(CODEC_ID_CDA), &cda);
    EXPECT_EQ(avcodec_find_decoder(static_cast<CodecID>(0x12345)), nullptr);
}

TEST(registry, register_all_adds_the_framework_decoders_once)
{
    avcodec_register_all();
    const AVCodec* dts = avcodec_find_decoder(CODEC_ID_DTS);
    ASSERT_NE(dts, nullptr);
    EXPECT_EQ(dts->type, CODEC_TYPE_AUDIO);
    // A decoder registered after them stays listed when they are asked for again.
    static AVCodec later = {.name = "later", .id = CODEC_ID_CDA, .decode = never};
    register_avcodec(&later);
    const auto once = codec_names();
    avcodec_register_all();
    EXPECT_EQ(codec_names(), once);
    EXPECT_EQ(once.back(), "later");
}

}  // namespace
