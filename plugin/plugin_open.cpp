// The plug-in's one export. Loading the library runs none of its code: the
// two descriptors are constant-initialised, and nothing is registered before
// the converter calls plugin_open.
#include "decoder/cda_audio_decoder.h"
#include "demux/cda_demuxer.h"
#include "abi/framework.h"

extern "C" FRAMEWORK_EXPORT int plugin_open(plugin_close_fn* close_slot)
{
    *close_slot = cda_audio_close;
    register_avcodec(&cda_audio_decoder);
    av_register_input_format(&cda_demuxer);
    return 0;
}
