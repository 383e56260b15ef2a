// The writer's lock on Windows: LockFileEx on a handle of its own. Windows
// locks a range against every other handle, the writer's own included, so
// the range is one byte far past anything a track file holds.
#include "cdaconv/os/os.h"

#include "platform/win32/windows_api.h"

namespace {

constexpr DWORD lock_offset_high = 0x40000000;  // byte 2^62

HANDLE open_for_lock(const std::string& path)
{
    return CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool lock_far_byte(HANDLE file)
{
    OVERLAPPED at{};
    at.OffsetHigh = lock_offset_high;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

os_file_lock::os_file_lock(const std::string& path)
{
    HANDLE file = open_for_lock(path);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (!lock_far_byte(file)) {
        CloseHandle(file);
        return;
    }
    handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(file));
}

void os_file_lock::release()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));  // closing lets the lock go
    handle_ = -1;
}

void os_file_lock::before_replace()
{
    release();
}

void os_file_lock::after_replace(const std::string& path)
{
    *this = os_file_lock(path);
}

bool os_file_unlocked(const std::string& path)
{
    HANDLE file = open_for_lock(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool unlocked = lock_far_byte(file);
    CloseHandle(file);
    return unlocked;
}
