// The plug-in's one export. Loading the library runs none of its code: the
// two descriptors are constant-initialised, and nothing is registered before
// the converter calls plugin_open.
#include "decoder/cda_audio_decoder.h"
#include "demux/cda_demuxer.h"
#include "abi/framework.h"

// The framework appends a registered record at the end of its list and sets
// its next to null. A record whose next is set is therefore listed already,
// with others after it, and registering it again would cut those off: a
// second plugin_open leaves it alone. A record that is last (or not listed)
// has a null next, and registering it is harmless.
extern "C" FRAMEWORK_EXPORT int plugin_open(plugin_close_fn* close_slot)
{
    *close_slot = cda_audio_close;
    if (cda_audio_decoder.next == nullptr)
        register_avcodec(&cda_audio_decoder);
    if (cda_demuxer.next == nullptr)
        av_register_input_format(&cda_demuxer);
    return 0;
}
