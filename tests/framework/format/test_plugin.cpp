// A converter plug-in for the loader's tests: registers one decoder and one
// input format and hands back a close callback that counts its calls.
#include "abi/framework.h"

namespace {

int closes = 0;

int test_plugin_close(AVCodecContext*)
{
    ++closes;
    return closes;  // tells the test the callback really ran
}

int never_decodes(AVCodecContext*, void*, int*, const uint8_t*, int) { return AVERROR_EINVAL; }

AVCodec test_plugin_decoder = {
    .name = "test_plugin_audio",
    .type = CODEC_TYPE_AUDIO,
    .id = static_cast<CodecID>(0x7E57),
    .decode = never_decodes,
};

AVInputFormat test_plugin_format = {
    .name = "TESTPLUG",
    .long_name = "test plug-in format",
};

}  // namespace

extern "C" FRAMEWORK_EXPORT int plugin_open(plugin_close_fn* close_slot)
{
    *close_slot = test_plugin_close;
    register_avcodec(&test_plugin_decoder);
    av_register_input_format(&test_plugin_format);
    return 0;
}
