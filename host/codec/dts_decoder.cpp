// The framework's DTS Coherent Acoustics decoder over libdca (placeholder
// being filled in: decodes nothing yet).
#include "host/codec/dts_decoder.h"

#include <cstdint>

extern "C" {
#include <dca.h>
}

namespace {

// Lives in priv_data, which avcodec_open allocates zero-filled, so state is null until init has
// run.
struct dts_decoder_context {
    dca_state_t* state;
};

int dts_decode_init(AVCodecContext* ctx)
{
    auto* s = static_cast<dts_decoder_context*>(ctx->priv_data);
    s->state = dca_init(0);
    // A null state from libdca is reported as lack of memory, which makes the init fail.
    return s->state ? 0 : AVERROR_ENOMEM;
}

int dts_decode_close(AVCodecContext* ctx)
{
    auto* s = static_cast<dts_decoder_context*>(ctx->priv_data);
    if (s->state)
        dca_free(s->state);
    // Cleared so that a second close finds null and does not free the state twice.
    s->state = nullptr;
    return 0;
}

int dts_decode_frame(AVCodecContext*, void*, int* out_size, const uint8_t*, int buf_size)
{
    *out_size = 0;
    return buf_size;
}

}  // namespace

// Not const, because registering writes its next field. The lookup matches id and needs a decode
// function; priv_data_size tells avcodec_open how much to allocate for dts_decoder_context.
AVCodec host_dts_decoder = {
    .name = "dca",
    .type = CODEC_TYPE_AUDIO,
    .id = CODEC_ID_DTS,
    .priv_data_size = sizeof(dts_decoder_context),
    .init = dts_decode_init,
    .encode = nullptr,
    .close = dts_decode_close,
    .decode = dts_decode_frame,
    .capabilities = 0,
    .next = nullptr,
    .flush = nullptr,
    .supported_framerates = nullptr,
    .pix_fmts = nullptr,
    .long_name = "DTS Coherent Acoustics (libdca)",
    .supported_samplerates = nullptr,
    .sample_fmts = nullptr,
    .channel_layouts = nullptr,
};
