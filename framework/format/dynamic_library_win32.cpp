// dynamic_library's loader over LoadLibraryA.
#include "platform/win32/windows_api.h"

#include <cstdio>

#include "framework/format/dynamic_library.h"

void* dynamic_library::open_handle(const char* path, std::string* error)
{
    // No message boxes for libraries that are broken or missing pieces.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path);
    // Read before the error mode is restored, since a later system call may overwrite the thread's
    // last error.
    const DWORD code = GetLastError();
    // The error mode belongs to the whole process, so it is put back on success and failure alike.
    SetErrorMode(previous);
    if (module == nullptr) {
        // The text needs at most 29 bytes: 18 characters, ten digits and the terminator.
        char text[64];
        std::snprintf(text, sizeof text, "LoadLibrary error %lu", static_cast<unsigned long>(code));
        *error = text;
    }
    return module;
}

void* dynamic_library::find_symbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void dynamic_library::close_handle(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}
