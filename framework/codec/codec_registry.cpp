// The list of registered decoders, linked through AVCodec::next in
// registration order.

#include "framework/codec/dts_decoder.h"
#include "framework/framework_host.h"
#include "framework/record_list.h"

namespace {

record_list<AVCodec> codecs;

}  // namespace

void register_avcodec(AVCodec* codec)
{
    codecs.add(codec);
}

AVCodec* av_codec_next(const AVCodec* previous)
{
    return codecs.next(previous);
}

AVCodec* avcodec_find_decoder(CodecID id)
{
    for (AVCodec* codec = av_codec_next(nullptr); codec != nullptr; codec = av_codec_next(codec)) {
        if (codec->id == id && codec->decode != nullptr)
            return codec;
    }
    return nullptr;
}

// The framework's own decoders.
void avcodec_register_all(void)
{
    register_avcodec(&host_dts_decoder);
}
