// The library's handler for load, unload and thread events. Loading runs
// nothing of the plug-in: registration waits for plugin_open.
#include "platform/win32/windows_api.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
