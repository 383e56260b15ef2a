// Ctrl-C, termination requests and a closed terminal: the conversion stops at
// the next packet, its temporary file is removed, and the run exits with 128
// plus the signal's number (130 for Ctrl-C). A second request ends the
// program at once, removing the temporary file named by
// cli_interrupt_cleanup() first. One file per platform (interrupt_posix.cpp,
// interrupt_win32.cpp), chosen by CMake.
#pragma once

#include <csignal>
#include <cstring>

inline volatile std::sig_atomic_t cli_interrupt_signal = 0;

// The file a second interrupt removes: the handler reads the path only while
// the flag is 1.
inline char cli_interrupt_cleanup_path[4096];
inline volatile std::sig_atomic_t cli_interrupt_cleanup_ready = 0;

// Installs the handlers.
void cli_watch_interrupts();

// Names the file a second interrupt removes before the program ends (a
// temporary output), or none for null. A path too long to keep names none.
inline void cli_interrupt_cleanup(const char* path)
{
    cli_interrupt_cleanup_ready = 0;
    if (path == nullptr || std::strlen(path) >= sizeof cli_interrupt_cleanup_path)
        return;
    std::memcpy(cli_interrupt_cleanup_path, path, std::strlen(path) + 1);
    cli_interrupt_cleanup_ready = 1;
}

inline bool cli_interrupted()
{
    return cli_interrupt_signal != 0;
}

// The exit status of an interrupted run.
inline int cli_interrupt_exit_status()
{
    return 128 + static_cast<int>(cli_interrupt_signal);
}
