// The list of registered decoders, linked through AVCodec::next in
// registration order.

#include <mutex>

#include "framework/codec/dts_decoder.h"
#include "framework/framework_faults.h"
#include "framework/framework_host.h"
#include "framework/record_list.h"

namespace {

record_list<AVCodec> codecs("codec");

}  // namespace

void host_watch_codec_registrations(host_registration_watch watch)
{
    codecs.watch(watch);
}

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

// The framework's own decoders, once: registering them again would cut off
// every decoder registered since.
void avcodec_register_all(void)
{
    static std::once_flag once;
    std::call_once(once, [] { register_avcodec(&host_dts_decoder); });
}
