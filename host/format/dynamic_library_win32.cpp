// dynamic_library over LoadLibraryA.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

#include "host/format/dynamic_library.h"

dynamic_library::~dynamic_library()
{
    unload();
}

dynamic_library& dynamic_library::operator=(dynamic_library&& other) noexcept
{
    // Self-assignment must not get to unload, which would free the module still in use.
    if (this != &other) {
        unload();
        handle_ = other.handle_;
        // Ownership moves: the emptied source then has nothing to free in its destructor.
        other.handle_ = nullptr;
    }
    return *this;
}

void dynamic_library::unload()
{
    if (handle_ != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

dynamic_library dynamic_library::load(const char* path, std::string* error)
{
    // No message boxes for libraries that are broken or missing pieces.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path);
    // Read before the error mode is restored, since a further system call may overwrite the code.
    // It means something only if the module is null.
    const DWORD code = GetLastError();
    // The mode belongs to the whole process, so it is put back on success and failure alike.
    SetErrorMode(previous);
    if (module == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "LoadLibrary error %lu", static_cast<unsigned long>(code));
        *error = text;
    }
    // After a failure this wraps null: symbol then returns null and unload does nothing.
    return dynamic_library(module);
}

void* dynamic_library::symbol(const char* name) const
{
    if (handle_ == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
