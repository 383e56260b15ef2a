// Interrupts on Windows: the console's control events (Ctrl-C, Ctrl-Break,
// the console window closed, logoff, shutdown) and the C runtime's
// termination signal. The console calls its handlers on a thread of its own.
#include "cdaconv/os/os.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win32/windows_api.h"

namespace {

// How long a closing console waits for the conversion to stop by itself
// (Windows ends the process about 5 s after the event).
constexpr DWORD interrupt_close_wait_ms = 3000;

void interrupt_remove(const char* utf8)
{
    wchar_t path[os_cleanup_path_bytes];
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, path, static_cast<int>(std::size(path))) > 0)
        DeleteFileW(path);  // the output is open shared for deletion
}

void interrupt_remove_temporary()
{
    os_interrupt_cleanup_each(interrupt_remove);
}

// The first request stops the conversion at the next packet; a second one
// ends the program at once.
void interrupt_request(int signal)
{
    if (os_interrupt_signal == 0) {
        os_interrupt_signal = signal;
        return;
    }
    interrupt_remove_temporary();
    std::_Exit(128 + os_interrupt_signal);
}

BOOL WINAPI interrupt_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        interrupt_request(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns: give the conversion its
        // chance to stop, then take the temporary file away.
        interrupt_request(SIGTERM);
        Sleep(interrupt_close_wait_ms);
        interrupt_remove_temporary();
        std::_Exit(128 + SIGTERM);
    default:
        return FALSE;
    }
}

void interrupt_signal(int signal)
{
    std::signal(signal, interrupt_signal);
    interrupt_request(signal);
}

}  // namespace

void os_watch_interrupts()
{
    // A process started in a new process group ignores Ctrl-C until it asks.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(interrupt_console_event, TRUE);
    std::signal(SIGTERM, interrupt_signal);
}

// The console's handlers run on a thread of the console's; a worker needs
// nothing set.
std::thread os_start_worker(std::function<void()> body)
{
    return std::thread(std::move(body));
}

// The C runtime maps a closed pipe's errors to EINVAL, or to EPIPE; the
// system's own error tells.
bool os_stop_on_closed_pipe()
{
    const DWORD code = GetLastError();
    if (errno != EPIPE && code != ERROR_BROKEN_PIPE && code != ERROR_NO_DATA && code != ERROR_PIPE_NOT_CONNECTED)
        return false;
    if (os_interrupt_signal == 0)
        os_interrupt_signal = os_closed_pipe_signal;
    return true;
}
