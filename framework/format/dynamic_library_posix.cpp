// dynamic_library's loader over dlopen.
#include <dlfcn.h>

#include "framework/format/dynamic_library.h"

void* dynamic_library::open_handle(const char* path, std::string* error)
{
    // With RTLD_NOW an unresolved symbol fails here, with a message, not later in the middle of a
    // call.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Called once and kept, because dlerror clears its message on return.
        const char* why = dlerror();
        *error = why != nullptr ? why : "unknown loader error";
    }
    return handle;
}

void* dynamic_library::find_symbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

void dynamic_library::close_handle(void* handle)
{
    dlclose(handle);
}
