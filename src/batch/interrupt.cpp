#include "batch/interrupt.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace morbelt {

namespace {

// Set from a signal handler, or on Windows from the thread that the system
// runs console events on: a lock-free atomic is safe for both.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32

HANDLE work_done = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    stop_requested = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns: wait for the unit in progress,
        // the manifest and the summary, as long as the system allows.
        if (work_done != nullptr) {
            WaitForSingleObject(work_done, 4500);
        }
    }
    return TRUE;
}

#else

void on_signal(int /*signal*/) {
    stop_requested = true;
}

#endif

} // namespace

void catch_interrupts() {
#ifdef _WIN32
    work_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }

#endif
}

bool interrupt_requested() {
    return stop_requested;
}

void interrupts_done() {
#ifdef _WIN32
    if (work_done != nullptr) {
        SetEvent(work_done);
    }
#endif
}

} // namespace morbelt
