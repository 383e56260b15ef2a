// The framework's own DTS Coherent Acoustics decoder, over libdca.
#pragma once

#include "abi/framework.h"

// Registered by avcodec_register_all() for CODEC_ID_DTS.
extern AVCodec host_dts_decoder;
