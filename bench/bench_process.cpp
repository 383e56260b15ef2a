/*
 * Starts a program with fork and exec and returns its time, memory use and output. The child
 * redirects its streams, adds the environment entries and becomes the program; the parent empties
 * the pipe, if output is captured, and then reaps the child. Standard error travels through a file
 * instead, which is read once the child has ended. A step that fails early in the parent returns a
 * result whose ok is still false.
 */
#include "bench/bench_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/cd_track_path.h"

namespace {

std::string read_tail(const std::string& path, size_t limit)
{
    std::ifstream file(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return text.size() > limit ? text.substr(text.size() - limit) : text;
}

// Runs in the forked child only. It leaves through _exit, so the parent's buffered output is not
// flushed a second time; 126 reports that a file could not be opened and 127 that the program
// could not be started.
[[noreturn]] void exec_child(const bench_command& command, int out_fd, const std::string& err_file)
{
    const int null_fd = open("/dev/null", O_RDWR);
    const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || err_fd < 0)
        _exit(126);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    for (const std::string& variable : command.env)
        putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> argv;
    for (const std::string& arg : command.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

bench_run bench_execute(const bench_command& command, const std::string& err_file)
{
    bench_run run;
    int pipe_fds[2] = {-1, -1};
    if (command.capture_out && pipe(pipe_fds) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (pipe_fds[0] >= 0)
            close(pipe_fds[0]);
        exec_child(command, pipe_fds[1], err_file);
    }
    if (pipe_fds[1] >= 0) {
        // The parent's write end must be closed, or the loop never sees the end of the output.
        // Reading comes before wait4, since a child blocked on a full pipe would never exit.
        close(pipe_fds[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
            run.out.append(buffer, static_cast<size_t>(got));
        close(pipe_fds[0]);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.max_rss_kib = usage.ru_maxrss;
    // A child killed by signal 9 gives -9.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.err = read_tail(err_file, 2000);
    return run;
}

std::string bench_command_text(const bench_command& command)
{
    std::string text;
    for (const std::string& variable : command.env)
        text += variable + " ";
    for (const std::string& arg : command.argv) {
        const bool plain = arg.find_first_of(" \\'\"$") == std::string::npos && !arg.empty();
        text += (text.empty() || text.back() == ' ' ? "" : " ") + (plain ? arg : "'" + arg + "'");
    }
    return text;
}

std::string bench_drive_mapping(char letter, const std::string& image)
{
    char variable[cd_drive_variable_size];
    cd_drive_variable(letter, variable);
    return std::string(variable) + "=" + image;
}
