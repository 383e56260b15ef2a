// A library without plugin_open.
#include "abi/framework.h"

extern "C" FRAMEWORK_EXPORT int plugin_opened(plugin_close_fn*)
{
    return 0;
}
