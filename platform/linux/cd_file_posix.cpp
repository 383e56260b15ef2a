// Image files through pread, their folders through opendir. Exported from
// the shared platform library, as the rest of the platform's interface.
#include "platform/cd_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

__attribute__((visibility("default"))) cd_file_handle cd_file_open(const std::string& path, std::string* error)
{
    // Not blocking: a FIFO that slipped past the caller's checks opens at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && error != nullptr)
        *error = std::strerror(errno);
    return fd < 0 ? cd_file_closed : fd;
}

__attribute__((visibility("default"))) void cd_file_close(cd_file_handle file)
{
    if (file != cd_file_closed)
        ::close(static_cast<int>(file));
}

__attribute__((visibility("default"))) bool cd_file_regular_size(cd_file_handle file, uint64_t* size)
{
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = uint64_t(st.st_size);
    return true;
}

__attribute__((visibility("default"))) bool cd_file_read_at(cd_file_handle file, uint64_t offset, size_t bytes, uint8_t* out)
{
    while (bytes > 0) {
        const ssize_t n = ::pread(static_cast<int>(file), out, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        bytes -= size_t(n);
    }
    return true;
}

__attribute__((visibility("default"))) bool cd_file_exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

__attribute__((visibility("default"))) std::vector<std::string> cd_folder_names(const std::string& folder)
{
    std::vector<std::string> names;
    // Closed also when a name cannot be stored (std::bad_alloc).
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
    if (d == nullptr)
        return names;
    while (const dirent* e = ::readdir(d.get()))
        names.emplace_back(e->d_name);
    return names;
}

__attribute__((visibility("default"))) bool cd_file_separator(char c)
{
    return c == '/';
}
