// Interrupts on Windows: Ctrl-C and termination requests through the C
// runtime's signals.
#include "host/cdaconv/interrupt.h"

#include <io.h>
#include <stdio.h>

#include <cstdlib>

namespace {

void interrupt_note(int signal)
{
    std::signal(signal, interrupt_note);
    if (cli_interrupt_signal == 0) {
        cli_interrupt_signal = signal;
        return;
    }
    if (cli_interrupt_cleanup_ready != 0)
        _unlink(cli_interrupt_cleanup_path);
    std::_Exit(128 + cli_interrupt_signal);
}

}  // namespace

void cli_watch_interrupts()
{
    std::signal(SIGINT, interrupt_note);
    std::signal(SIGTERM, interrupt_note);
}
