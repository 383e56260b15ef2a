// dynamic_library over dlopen.
#include <dlfcn.h>

#include "host/format/dynamic_library.h"

dynamic_library::~dynamic_library()
{
    unload();
}

dynamic_library& dynamic_library::operator=(dynamic_library&& other) noexcept
{
    // Without this test, assigning an object to itself would close the library it goes on holding.
    if (this != &other) {
        unload();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void dynamic_library::unload()
{
    if (handle_ != nullptr)
        dlclose(handle_);
    handle_ = nullptr;
}

dynamic_library dynamic_library::load(const char* path, std::string* error)
{
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // library's symbols from later loads.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Fetched once and kept, since dlerror clears the message it returns.
        const char* why = dlerror();
        *error = why != nullptr ? why : "unknown loader error";
    }
    return dynamic_library(handle);
}

void* dynamic_library::symbol(const char* name) const
{
    // A null handle must not reach dlsym, which may take it as a search through the whole process.
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}
