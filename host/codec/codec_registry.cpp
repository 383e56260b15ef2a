// The list of registered decoders, linked through AVCodec::next in
// registration order.
#include <mutex>

#include "host/codec/builtin_codecs.h"
#include "host/framework_host.h"

namespace {

std::mutex registry_mutex;
AVCodec* first_codec = nullptr;

}  // namespace

void register_avcodec(AVCodec* codec)
{
    if (codec == nullptr)
        return;
    std::lock_guard<std::mutex> lock(registry_mutex);
    // Points at the pointer to be changed, so an empty list and the end of a filled one are the
    // same case.
    AVCodec** link = &first_codec;
    for (; *link != nullptr; link = &(*link)->next) {
        if (*link == codec)
            return;  // already listed: changes nothing
    }
    // Cleared only after the walk: doing so on a listed codec would cut off those behind it.
    codec->next = nullptr;
    *link = codec;
}

AVCodec* av_codec_next(const AVCodec* previous)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    return previous == nullptr ? first_codec : previous->next;
}

AVCodec* avcodec_find_decoder(CodecID id)
{
    // Each av_codec_next call takes the lock itself, so it must not be held around this loop:
    // std::mutex is not recursive.
    for (AVCodec* codec = av_codec_next(nullptr); codec != nullptr; codec = av_codec_next(codec)) {
        if (codec->id == id && codec->decode != nullptr)
            return codec;
    }
    return nullptr;
}

void avcodec_register_all(void)
{
    register_builtin_codecs();
}
