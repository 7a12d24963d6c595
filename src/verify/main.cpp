#include "platform/console.h"
#include "platform/program_start.h"
#include "verify/verify_command.h"

#include <cstdio>

int main(int argc, char** argv) {
    const int status = morbelt::run_verify(argc, argv);
    // Started by a double-click or a drag and drop: the report stays readable.
    morbelt::wait_if_own_console(stdout, stdin);
    return status;
}
