// dynamic_library's ownership of its handle, the same on every platform.
#include "framework/format/dynamic_library.h"

dynamic_library::~dynamic_library()
{
    unload();
}

dynamic_library& dynamic_library::operator=(dynamic_library&& other) noexcept
{
    // Without this check, assigning an object to itself would close its handle and lose the
    // library.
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
        close_handle(handle_);
    // Cleared so that the destructor, running after an earlier unload, finds null and does not
    // close the same handle twice.
    handle_ = nullptr;
}

dynamic_library dynamic_library::load(const char* path, std::string* error)
{
    return dynamic_library(open_handle(path, error));
}

void* dynamic_library::symbol(const char* name) const
{
    return handle_ != nullptr ? find_symbol(handle_, name) : nullptr;
}
