/*
 * Lets the program outlive a reader that closed its pipe, and keeps a window of its own open until
 * a key is read. With SIGPIPE ignored, a failed write shows in the stream's state, which
 * output_lost checks.
 */
#include "platform/console.h"

#include <cstdio>

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <csignal>
#endif

namespace morbelt {

void ignore_broken_pipes() {
#ifndef _WIN32
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

bool output_lost() {
    // Both streams are flushed before the results are joined, so a failed stdout does not leave
    // stderr unflushed; ferror also catches earlier failed writes.
    const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    return out_failed || err_failed;
}

unsigned console_process_count() {
#ifdef _WIN32
    DWORD processes[4];
    return GetConsoleProcessList(processes, 4);
#else
    return 0;
#endif
}

bool console_is_own(ConsoleProcessCount count) {
    return count() == 1;
}

void wait_if_own_console(std::FILE* out, std::FILE* in, ConsoleProcessCount count) {
    if (!console_is_own(count)) {
        return;
    }
    std::fputs("PRESS 'ENTER' TO QUIT", out);
    std::fflush(out);
    (void)std::fgetc(in);
}

} // namespace morbelt
