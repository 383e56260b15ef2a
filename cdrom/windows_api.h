// The one place that sets up and includes the Windows API: the CD-ROM
// device requests and their records come with it (mingw-w64's ntddcdrm.h).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>
#include <ntddcdrm.h>

// Owns one kernel handle and closes it exactly once.
class win32_scoped_handle {
public:
    win32_scoped_handle() = default;
    explicit win32_scoped_handle(HANDLE handle) : handle_(handle) {}
    ~win32_scoped_handle() { reset(); }
    win32_scoped_handle(const win32_scoped_handle&) = delete;
    win32_scoped_handle& operator=(const win32_scoped_handle&) = delete;

    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Gives up ownership without closing.
    HANDLE release()
    {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset()
    {
        if (valid())
            CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};
