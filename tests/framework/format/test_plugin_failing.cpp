// A plug-in library whose plugin_open refuses, and one symbol of another name.
#include "abi/framework.h"

extern "C" FRAMEWORK_EXPORT int plugin_open(plugin_close_fn*)
{
    return -77;
}
