// A loaded dynamic library, owned: unloaded when the object goes. The
// ownership lives in dynamic_library.cpp; the platform's loader calls in
// dynamic_library_posix.cpp or _win32.cpp, chosen by the build.
#pragma once

#include <string>

class dynamic_library {
public:
    dynamic_library() = default;
    ~dynamic_library();
    dynamic_library(dynamic_library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    dynamic_library& operator=(dynamic_library&& other) noexcept;
    dynamic_library(const dynamic_library&) = delete;
    dynamic_library& operator=(const dynamic_library&) = delete;

    // Loads `path`, resolving all its symbols now and keeping them to itself.
    // On failure the result is empty and *error says why.
    static dynamic_library load(const char* path, std::string* error);

    // The address of the exported `name`, null when there is none.
    void* symbol(const char* name) const;

    explicit operator bool() const { return handle_ != nullptr; }

private:
    explicit dynamic_library(void* handle) : handle_(handle) {}
    void unload();

    // The platform's loader: a handle or null (and *error says why), the
    // handle's export of `name` or null, and its release.
    static void* open_handle(const char* path, std::string* error);
    static void* find_symbol(void* handle, const char* name);
    static void close_handle(void* handle);

    void* handle_ = nullptr;
};
