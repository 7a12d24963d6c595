#include "platform/console.h"

#include <cstdio>

#ifndef _WIN32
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
    const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    return out_failed || err_failed;
}

} // namespace morbelt
