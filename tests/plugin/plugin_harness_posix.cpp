// The harness's platform piece on Linux and the like: the plug-in's path as
// the build gives it.
#include "tests/plugin/plugin_harness.h"

std::string cda_plugin_path()
{
    return CDA_PLUGIN_PATH;
}
