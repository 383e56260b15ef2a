// The "cda_audio" decoder: the raw CD-DA sectors of a CODEC_ID_CDA stream
// already are 16-bit little-endian stereo PCM, so decoding copies them.
#pragma once

#include "abi/framework.h"

extern AVCodec cda_audio_decoder;

// Does nothing and returns 0, whatever it is passed; also the close callback
// that plugin_open hands to the converter.
int cda_audio_close(AVCodecContext* avctx);
