// The harness's platform piece on Windows: the plug-in's full path for
// LoadLibrary.
#include "tests/plugin/plugin_harness.h"

#include "platform/win32/windows_api.h"

std::string cda_plugin_path()
{
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(CDA_PLUGIN_PATH, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string(CDA_PLUGIN_PATH);
}
