// The writer's lock on Linux: flock on a descriptor of its own. A lock of
// flock belongs to the open file, not to the process, so the writer's other
// descriptors on the file neither take nor drop it.
#include "cdaconv/os/os.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

os_file_lock::os_file_lock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    handle_ = fd;
}

void os_file_lock::release()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

void os_file_lock::before_replace()
{
    // A file held open is replaced as any other here: the lock stays on
    // until the file that replaces it is locked.
}

void os_file_lock::after_replace(const std::string& path)
{
    struct stat held_file {}, now_file {};
    if (handle_ != -1 && ::stat(path.c_str(), &now_file) == 0 && ::fstat(static_cast<int>(handle_), &held_file) == 0 &&
        held_file.st_dev == now_file.st_dev && held_file.st_ino == now_file.st_ino)
        return;  // not replaced: the lock held is on it
    os_file_lock renewed(path);
    *this = std::move(renewed);
}

bool os_file_unlocked(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unlocked;
}
