// Opening, running and closing a decoder on a codec context.
#include <cstdlib>

#include "framework/codec/codec_faults.h"
#include "framework/framework_host.h"

AVFrame* avcodec_alloc_frame(void)
{
    if (alloc_frame_fault.due())
        return nullptr;
    // Comes from calloc because avcodec_open and avcodec_close release it with free; fields that
    // an init leaves alone are zero.
    return static_cast<AVFrame*>(std::calloc(1, sizeof(AVFrame)));
}

int avcodec_open(AVCodecContext* ctx, AVCodec* codec)
{
    // A context holds one decoder at a time: avcodec_close has to clear codec before the next
    // open.
    if (ctx == nullptr || codec == nullptr || ctx->codec != nullptr)
        return AVERROR_EINVAL;
    // Allocated before the context is touched, so a failure up to here leaves it unchanged.
    void* priv = nullptr;
    if (codec->priv_data_size > 0) {
        priv = std::calloc(1, static_cast<size_t>(codec->priv_data_size));
        if (priv == nullptr)
            return AVERROR_ENOMEM;
    } else if (codec->priv_data_size < 0) {
        return AVERROR_EINVAL;
    }
    // init may replace coded_frame, so the earlier values are kept for the rollback; a frame
    // attached before the open is not freed by it.
    AVFrame* const frame_before = ctx->coded_frame;
    const CodecType type_before = ctx->codec_type;
    const CodecID id_before = ctx->codec_id;
    ctx->codec = codec;
    ctx->priv_data = priv;
    ctx->codec_type = codec->type;
    ctx->codec_id = codec->id;
    if (codec->init != nullptr) {
        const int ret = codec->init(ctx);
        if (ret < 0) {
            // Undo what the open made, the frame the init attached included.
            if (ctx->coded_frame != frame_before) {
                std::free(ctx->coded_frame);
                ctx->coded_frame = frame_before;
            }
            std::free(ctx->priv_data);
            ctx->priv_data = nullptr;
            ctx->codec = nullptr;
            ctx->codec_type = type_before;
            ctx->codec_id = id_before;
            return ret;
        }
    }
    return 0;
}

int avcodec_decode_audio2(AVCodecContext* ctx, int16_t* samples, int* out_size, const uint8_t* buf,
                          int buf_size)
{
    if (ctx == nullptr || ctx->codec == nullptr || ctx->codec->decode == nullptr || out_size == nullptr ||
        buf_size < 0)
        return AVERROR_EINVAL;
    // out_size carries the room in and the bytes written out, so the room is saved before the
    // decoder overwrites it. Given a 9,408-byte packet and 9,000 bytes of room, cda_audio_decode
    // returns -1, which is passed on with a size of 0.
    const int capacity = *out_size;
    const int ret = ctx->codec->decode(ctx, samples, out_size, buf, buf_size);
    if (ret < 0) {
        *out_size = 0;
        return ret;
    }
    // A decoder that claims more output than there was room for is broken.
    if (*out_size < 0 || *out_size > capacity) {
        *out_size = 0;
        return AVERROR_EINVAL;
    }
    return ret;
}

int avcodec_close(AVCodecContext* ctx)
{
    if (ctx == nullptr)
        return 0;
    int ret = 0;
    // The decoder's close runs while priv_data and coded_frame still exist. The frame is freed
    // below, so a close callback that frees it must also null the pointer.
    if (ctx->codec != nullptr && ctx->codec->close != nullptr)
        ret = ctx->codec->close(ctx);
    std::free(ctx->priv_data);
    ctx->priv_data = nullptr;
    std::free(ctx->coded_frame);
    ctx->coded_frame = nullptr;
    ctx->codec = nullptr;
    // A positive result from the callback counts as success.
    return ret < 0 ? ret : 0;
}
