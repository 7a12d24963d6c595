#include <cstdlib>

#include "verify/verify_command.h"

#if defined(__MINGW32__)
// Arguments reach the program as typed, as they reach morbelt.
extern "C" {
int _dowildcard = 0;
}
#endif

int main(int argc, char** argv) {
    return morbelt::run_verify(argc, argv);
}
