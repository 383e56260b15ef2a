// What cdaconv needs from the operating system: the program's folder and
// arguments, the console, paths and files, and the interrupt signals. One
// file per platform for each (platform_posix.cpp, platform_win32.cpp,
// interrupt_posix.cpp, interrupt_win32.cpp), chosen by CMake. And the
// program's exit statuses with its failure line (failure_line.cpp).
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The folder of the running program, with no trailing separator; empty when
// it cannot be found.
std::string os_program_folder();

// Whether standard error is a terminal (for the progress bar).
bool os_stderr_is_terminal();

// Sets an environment variable of this process. Returns false on failure.
bool os_set_environment(const char* name, const char* value);

// Puts standard output into binary mode (raw PCM output).
void os_binary_stdout();

enum class os_move_result { moved, exists, failed };

// Moves the finished file `from` to `to` in the same folder. Without
// `replace` it is moved only while no file has the name `to`, checked and
// done in one step, and answers `exists` otherwise. On `failed`, `error`
// says why.
os_move_result os_move_into_place(const std::string& from, const std::string& to, bool replace,
                                    std::string& error);

// The program's arguments, argv[0] first, in UTF-8 (on Windows taken from
// the wide-character command line, so no character is lost to the ANSI code
// page). Every path cdaconv handles is UTF-8.
std::vector<std::string> os_arguments(int argc, char** argv);

// A UTF-8 path as the standard library's path, and back.
inline std::filesystem::path os_path(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string os_path_text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// How a file read whole ended.
enum class os_read_status { ok, failed, refused, too_large, interrupted };

// Reads the file at the UTF-8 `path` whole into `bytes`. A folder, a device
// or a FIFO named by its own path is refused at the open (a FIFO without a
// writer does not hold it); a pipe (/dev/stdin) is read. More than `cap`
// bytes stop the reading as they arrive, whatever size the file claims; an
// interrupt ends a wait for a pipe's bytes. `error` says what failed or why
// it is refused, in words that follow the path. One file per system
// (whole_file_posix.cpp, whole_file_win32.cpp).
os_read_status os_read_whole_file(const std::string& path, size_t cap, std::string& bytes, std::string& error);

// Creates (or empties) the file at the UTF-8 `path` for writing in binary
// mode. Null on failure, with os_write_failure() saying why.
std::FILE* os_create_file(const std::string& path);

// Why the last file creation or write failed: "No space left on device",
// "Broken pipe" and the like.
std::string os_write_failure();

// The processors this process may run on (its affinity, as nproc counts
// them), at least 1.
unsigned os_processor_count();

// This process's id, and whether the process of an id is running (true
// when that cannot be told: another user's process, say).
unsigned long os_process_id();
bool os_process_alive(unsigned long id);

// The end of a line in the text files cdaconv writes: "\r\n" on Windows.
extern const char os_line_end[];

// The path separator that joins a folder and a file name.
inline constexpr char os_path_separator = '/';

// Ctrl-C, termination requests and a closed terminal: the conversion stops at
// the next packet, its temporary file is removed, and the run exits with 128
// plus the signal's number (130 for Ctrl-C). A second request ends the
// program at once, removing first every temporary file registered with an
// os_interrupt_cleanup.

inline volatile std::sig_atomic_t os_interrupt_signal = 0;

// Installs the handlers.
void os_watch_interrupts();

// Starts a worker thread that never takes the interrupt signals: on Linux
// they stay blocked in it, so the handlers always run on the main thread's
// stack and the second request's _exit is taken there. Throws
// std::system_error as std::thread does.
std::thread os_start_worker(std::function<void()> body);

// A closed pipe. Linux ignores SIGPIPE for the run, so a write into a pipe
// whose reader has gone fails (EPIPE; on Windows the pipe's own errors)
// instead of ending the program. A closed standard error loses the progress
// and summary lines and nothing else: the rip goes on and writes its log. A
// closed standard output, where the output goes (the samples of "-", a
// listing), stops the run as an interrupt does, with SIGPIPE's exit status.
inline constexpr int os_closed_pipe_signal = 13;  // SIGPIPE's number; Windows has none

// Whether the write that just failed went into a pipe whose reader has gone;
// if so the run is stopped as by an interrupt of os_closed_pipe_signal.
bool os_stop_on_closed_pipe();

// The longest path an interrupt can remove, with its terminating NUL.
inline constexpr size_t os_cleanup_path_bytes = 4096;

// A file a second interrupt removes before the program ends (a temporary
// output), for as long as this object holds it; any number of them at once
// (interrupt_cleanup.cpp). A path too long to keep, or no memory for it,
// holds none.
class os_interrupt_cleanup {
public:
    os_interrupt_cleanup() = default;
    explicit os_interrupt_cleanup(const std::string& path);
    ~os_interrupt_cleanup() { reset(); }
    os_interrupt_cleanup(os_interrupt_cleanup&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
    os_interrupt_cleanup& operator=(os_interrupt_cleanup&& other) noexcept
    {
        if (this != &other) {
            reset();
            entry_ = other.entry_;
            other.entry_ = nullptr;
        }
        return *this;
    }

    // The file is no longer removed: committed, or removed by its owner.
    void reset();

    struct entry;

private:
    entry* entry_ = nullptr;
};

// For the handlers: calls `remove` on the path of every file registered,
// allocating nothing and taking no lock.
void os_interrupt_cleanup_each(void (*remove)(const char* path));

inline bool os_interrupted()
{
    return os_interrupt_signal != 0;
}

// The exit status of an interrupted run.
inline int os_interrupt_exit_status()
{
    return 128 + static_cast<int>(os_interrupt_signal);
}

// cdaconv's exit statuses: 128 plus the signal's number when interrupted.
inline constexpr int os_exit_ok = 0;
inline constexpr int os_exit_failure = 1;
inline constexpr int os_exit_usage = 2;
// Every track written, but AccurateRip's database holds other sums for one.
inline constexpr int os_exit_inaccurate = 3;

// Prints "cdaconv: LINE" on standard error. Returns the exit status: that of
// an interrupted run when interrupted, else 1.
int os_fail(const std::string& line);

// File names as this system's file systems take them (name_rules_posix.cpp,
// name_rules_win32.cpp; name_shortened.cpp).

// The longest name a folder entry can have: 255 bytes on Linux, 255 UTF-16
// units on Windows, as os_name_length counts them.
inline constexpr size_t os_name_max = 255;

// The length of the UTF-8 name `name` as the system's limit counts it.
size_t os_name_length(std::string_view name);

// `name` with every letter folded to one case in full Unicode, for telling
// whether two names are one file on a folder that ignores case (Windows,
// macOS, FAT and exFAT sticks, SMB shares). Only for comparing.
std::string os_name_folded(const std::string& name);

// `name` shortened at a character boundary until os_name_length is at most
// `limit`, keeping its last `keep` bytes (the extension) whole.
std::string os_name_shortened(const std::string& name, size_t keep, size_t limit);

// An advisory lock a writer holds on the temporary file it writes, so that
// another cdaconv (in another PID namespace too: a container, a shared
// folder) tells a live temporary from one left by a killed run
// (file_lock_posix.cpp: flock; file_lock_win32.cpp: LockFileEx on a byte
// far past any data, so the file's own writes are never in its range).
class os_file_lock {
public:
    os_file_lock() = default;
    // Locks the existing file `path`; held() tells whether it could.
    explicit os_file_lock(const std::string& path);
    ~os_file_lock() { release(); }
    os_file_lock(os_file_lock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    os_file_lock& operator=(os_file_lock&& other) noexcept
    {
        if (this != &other) {
            release();
            handle_ = other.handle_;
            other.handle_ = -1;
        }
        return *this;
    }
    os_file_lock(const os_file_lock&) = delete;
    os_file_lock& operator=(const os_file_lock&) = delete;
    bool held() const { return handle_ != -1; }
    void release();
    // Around a step that may replace the file at `path` by another one
    // (libFLAC's rewrite): Windows refuses to replace a file another handle
    // holds, so there the lock is let go before; afterwards it is held on
    // the file then at `path`.
    void before_replace();
    void after_replace(const std::string& path);

private:
    long long handle_ = -1;  // a descriptor, or a HANDLE's value
};

// Whether no process holds an os_file_lock on the file `path` (tried
// without waiting and let go at once); false when it cannot be opened.
bool os_file_unlocked(const std::string& path);
