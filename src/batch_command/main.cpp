#include <cstdio>
#include <cstdlib>

#include "batch_command/batch_command.h"
#include "platform/console.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    const int status = morbelt::run_batch(argc, argv);
    // Started by a double-click or a drag and drop: the summary stays readable.
    morbelt::wait_if_own_console(stdout, stdin);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread only, and this is its end.
    std::exit(status);
}
