// cdaconv's operating-system needs on Linux.
#include "cdaconv/os/os.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <unistd.h>

std::string os_program_folder()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool os_stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool os_set_environment(const char* name, const char* value)
{
    return setenv(name, value, 1) == 0;
}

void os_binary_stdout() {}

std::vector<std::string> os_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* os_create_file(const std::string& path)
{
    return std::fopen(path.c_str(), "wb");
}

std::string os_write_failure()
{
    return errno != 0 ? std::strerror(errno) : "write failed";
}

unsigned os_processor_count()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned long os_process_id()
{
    return static_cast<unsigned long>(getpid());
}

bool os_process_alive(unsigned long id)
{
    if (id == 0 || id > static_cast<unsigned long>(INT32_MAX))
        return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

namespace {

// Errors that say the kernel or filesystem lacks the operation, which send cli_move_into_place()
// on to its next method. link() reports EPERM where hard links do not exist.
bool posix_unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

os_move_result posix_failed(std::string& error)
{
    error = std::strerror(errno);
    return os_move_result::failed;
}

}  // namespace

os_move_result os_move_into_place(const std::string& from, const std::string& to, bool replace,
                                    std::string& error)
{
    if (replace)
        return std::rename(from.c_str(), to.c_str()) == 0 ? os_move_result::moved : posix_failed(error);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return os_move_result::moved;
    if (errno == EEXIST)
        return os_move_result::exists;
    if (!posix_unsupported(errno))
        return posix_failed(error);
    // A filesystem without renameat2's flag: a hard link fails on a taken
    // name. Without hard links, the name is claimed by an exclusive create and
    // the file then renamed onto that empty claim.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return os_move_result::moved;
    }
    if (errno == EEXIST)
        return os_move_result::exists;
    if (!posix_unsupported(errno))
        return posix_failed(error);
    const int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (claim < 0)
        return errno == EEXIST ? os_move_result::exists : posix_failed(error);
    close(claim);
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return os_move_result::moved;
    const os_move_result failed = posix_failed(error);
    unlink(to.c_str());
    return failed;
}

const char os_line_end[] = "\n";
