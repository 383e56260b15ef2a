// Interrupts on Linux: SIGINT, SIGTERM and SIGHUP stop the run; SIGXFSZ is
// ignored, so a write past the file size limit fails with EFBIG and is
// reported as the output's error instead of killing the process; SIGPIPE
// too, so a closed pipe is a failed write (EPIPE) the run answers.
#include "cdaconv/os/os.h"

#include <cerrno>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

namespace {

void interrupt_remove(const char* path)
{
    unlink(path);
}

void interrupt_note(int signal)
{
    if (os_interrupt_signal == 0) {
        os_interrupt_signal = signal;
        return;
    }
    os_interrupt_cleanup_each(interrupt_remove);
    static const char line[] = "cdaconv: interrupted again, stopped at once\n";
    const ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    _exit(128 + os_interrupt_signal);
}

}  // namespace

void os_watch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = interrupt_note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool os_stop_on_closed_pipe()
{
    static_assert(SIGPIPE == os_closed_pipe_signal);
    if (errno != EPIPE)
        return false;
    if (os_interrupt_signal == 0)
        os_interrupt_signal = SIGPIPE;
    return true;
}

std::thread os_start_worker(std::function<void()> body)
{
    // The new thread inherits the mask of the one that creates it, so the
    // signals are blocked from its first instruction.
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interrupts, signal);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    struct mask_restore {
        const sigset_t& mask;
        ~mask_restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return std::thread(std::move(body));
}
