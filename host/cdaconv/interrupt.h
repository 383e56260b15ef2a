// Ctrl-C and termination requests: the conversion stops at the next packet,
// so its temporary file is removed rather than left behind.
#pragma once

#include <csignal>

inline volatile std::sig_atomic_t cli_interrupt_signal = 0;

inline void cli_watch_interrupts()
{
    const auto note = [](int signal) { cli_interrupt_signal = signal; };
    std::signal(SIGINT, note);
    std::signal(SIGTERM, note);
}

inline bool cli_interrupted()
{
    return cli_interrupt_signal != 0;
}
