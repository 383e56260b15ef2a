// An opened drive together with the backend that opened it, released through
// that backend's operations exactly once: on reset, on being given another
// drive, or on destruction. Move-only, so one holder owns each handle.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/cd_drive.h"

class cd_unique_drive {
public:
    cd_unique_drive() = default;

    // Opens the drive named by `device_path` on `drive`; holds nothing when
    // the drive cannot be opened, and then says why in *error if given.
    cd_unique_drive(cd_drive drive, const char* device_path, std::string* error = nullptr)
        : drive_(drive), handle_(drive.ops->open(drive.env, device_path, error))
    {
    }

    cd_unique_drive(cd_unique_drive&& other) noexcept
        : drive_(other.drive_), handle_(std::exchange(other.handle_, nullptr))
    {
    }

    cd_unique_drive& operator=(cd_unique_drive&& other) noexcept
    {
        if (this != &other) {
            reset();
            drive_ = other.drive_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }

    cd_unique_drive(const cd_unique_drive&) = delete;
    cd_unique_drive& operator=(const cd_unique_drive&) = delete;

    ~cd_unique_drive() { reset(); }

    // Releases the drive now; afterwards the holder holds nothing.
    void reset()
    {
        if (handle_ != nullptr)
            drive_.ops->release(drive_.env, std::exchange(handle_, nullptr));
    }

    cd_drive_handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    friend bool operator==(const cd_unique_drive& a, std::nullptr_t) { return a.handle_ == nullptr; }
    friend bool operator==(const cd_unique_drive& a, const cd_unique_drive& b) { return a.handle_ == b.handle_; }

private:
    cd_drive drive_{};
    cd_drive_handle handle_ = nullptr;
};
