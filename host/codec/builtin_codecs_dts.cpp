// Built-in decoders: the DTS Coherent Acoustics decoder over libdca.
#include "host/codec/builtin_codecs.h"

#include "host/codec/dts_decoder.h"
#include "host/framework_host.h"

void register_builtin_codecs()
{
    register_avcodec(&host_dts_decoder);
}
