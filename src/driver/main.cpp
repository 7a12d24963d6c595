#include <cfloat>
#include <cstdlib>

#include "driver/run.h"

// Real arithmetic must round every intermediate result to double: SSE2
// arithmetic, the default on x86-64 and every other supported target, does;
// an x87 build carrying 64-bit intermediates is refused here.
static_assert(FLT_EVAL_METHOD == 0, "intermediate results must be evaluated in double precision");

#if defined(__MINGW32__)
// The argument reaches the program as typed: '*' and '?' are not expanded.
extern "C" {
int _dowildcard = 0;
}
#endif

int main(int argc, char** argv) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread only, and this is its end.
    std::exit(morbelt::run_morbelt(argc, argv));
}
