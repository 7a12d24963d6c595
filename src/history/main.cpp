/*
 * Hands the command line to run_history and returns its exit status.
 */
#include "history/history_command.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    return morbelt::run_history(argc, argv);
}
