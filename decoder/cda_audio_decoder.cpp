#include "decoder/cda_audio_decoder.h"

#include <cstring>

#include "platform/cd_geometry.h"

namespace {

// One frame is one packet of the input format: four sectors of 588 stereo
// sample frames, 9,408 bytes.
constexpr int cda_frame_size = 4 * static_cast<int>(cd_frames_per_sector);

// The channel counts whose 16-bit sample frames init accepts: a count that
// is no channel count (0, negative, far beyond any layout) is refused before
// channels x 2 could overflow.
constexpr int max_channels = 255;

// Either failure leaves the context as it was.
int cda_audio_init(AVCodecContext* avctx)
{
    const int channels = avctx->channels;
    if (channels < 1 || channels > max_channels)
        return AVERROR_EINVAL;
    AVFrame* frame = avcodec_alloc_frame();
    if (frame == nullptr)
        return AVERROR_ENOMEM;
    avctx->frame_size = cda_frame_size;
    avctx->block_align = channels * 2;
    avctx->coded_frame = frame;
    frame->key_frame = 1;
    return 0;
}

// A packet that does not fit the output buffer is refused whole.
int cda_audio_decode(AVCodecContext*, void* outdata, int* outdata_size, const uint8_t* buf, int buf_size)
{
    if (buf_size < 0 || buf_size > *outdata_size) {
        *outdata_size = 0;
        return -1;
    }
    if (buf_size > 0)
        std::memcpy(outdata, buf, static_cast<size_t>(buf_size));
    *outdata_size = buf_size;
    return buf_size;
}

}  // namespace

int cda_audio_close(AVCodecContext*)
{
    return 0;
}

constinit AVCodec cda_audio_decoder = {
    .name = "cda_audio",
    .type = CODEC_TYPE_AUDIO,
    .id = CODEC_ID_CDA,
    .priv_data_size = 1,  // never touched
    .init = cda_audio_init,
    .encode = nullptr,
    .close = cda_audio_close,
    .decode = cda_audio_decode,
    .capabilities = CODEC_CAP_DR1,
    .next = nullptr,
    .flush = nullptr,
    .supported_framerates = nullptr,
    .pix_fmts = nullptr,
    .long_name = nullptr,
    .supported_samplerates = nullptr,
    .sample_fmts = nullptr,
    .channel_layouts = nullptr,
};
