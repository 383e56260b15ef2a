// A file read whole on Linux: opened without waiting (a FIFO with no writer
// would hold a plain open), judged by its type, then read up to the cap,
// a pipe's waits cut short by an interrupt.
#include "cdaconv/os/os.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct fd_owner {
    int fd;
    ~fd_owner() { close(fd); }
};

// Why a file of this type is not read, or empty when it is read.
std::string whole_file_refusal(const std::string& path, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device, not a file";
    if (S_ISFIFO(st.st_mode)) {
        // A pipe given as /dev/stdin or /proc/self/fd/N is reached through a
        // link; a FIFO named by its own path is refused.
        struct stat own {};
        if (lstat(path.c_str(), &own) == 0 && S_ISFIFO(own.st_mode))
            return "is a FIFO, not a file";
        return {};
    }
    return S_ISREG(st.st_mode) ? std::string() : "is not a file";
}

}  // namespace

os_read_status os_read_whole_file(const std::string& path, size_t cap, std::string& bytes, std::string& error)
{
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return os_read_status::failed;
    }
    const fd_owner owner{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return os_read_status::failed;
    }
    if (error = whole_file_refusal(path, st); !error.empty())
        return os_read_status::refused;
    char buffer[1 << 16];
    for (;;) {
        if (os_interrupted())
            return os_read_status::interrupted;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return os_read_status::ok;
        if (n > 0) {
            if (bytes.size() + size_t(n) > cap)
                return os_read_status::too_large;
            bytes.append(buffer, size_t(n));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A pipe with nothing yet: wait a while, then look at the
            // interrupts again.
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 100);
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            return os_read_status::failed;
        }
    }
}
