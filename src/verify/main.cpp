#include "platform/program_start.h"
#include "verify/verify_command.h"

int main(int argc, char** argv) {
    return morbelt::run_verify(argc, argv);
}
