#include "driver/run.h"

#include <cstdio>

#include "driver/banner.h"
#include "driver/base_name.h"
#include "driver/convert_unit.h"
#include "driver/wait_seconds.h"
#include "platform/console.h"

namespace morbelt {

namespace {

void print_line(const char* line) {
    std::printf("%s\n", line);
}

int failure_ending() {
    std::printf("\n!!CONVERSION FAILED!!\nPRESS 'ENTER' TO QUIT");
    std::fflush(stdout);
    // Any character ends the wait, and so does the end of input.
    (void)std::getchar();
    return 1;
}

int success_ending() {
    std::printf("Conversion Successful - Hex File Written\n");
    std::printf("----------------------------------------\n");
    std::fflush(stdout);
    wait_seconds(3);
    return 0;
}

} // namespace

int run_morbelt(int argc, char** argv) {
    if (argc != 2) {
        std::printf("\nUsage: MORBELT filename\n");
        std::fflush(stdout);
        // A double-clicked program would close its window before the usage
        // could be read.
        wait_if_own_console(stdout, stdin);
        return 1;
    }
    std::printf("\nMorbelt V2.0 - %s\n\n\n\n", MAKER_NOTICE);

    char base_name[NAME_BUFFER_SIZE];
    // Names that would not fit the name buffers are refused before any file
    // is touched.
    if (!base_name_of(argv[1], base_name)) {
        std::printf("%s\n", NAME_TOO_LONG);
        return failure_ending();
    }
    // The run log is closed before either ending shows its text.
    return convert_unit(base_name, print_line).converted ? success_ending() : failure_ending();
}

} // namespace morbelt
