#include <cfloat>
#include <cstdlib>

#include "batch/batch_command.h"

// As for morbelt: every intermediate result rounded to double.
static_assert(FLT_EVAL_METHOD == 0, "intermediate results must be evaluated in double precision");

#if defined(__MINGW32__)
// Arguments arrive as typed; the command expands '*' and '?' itself.
extern "C" {
int _dowildcard = 0;
}
#endif

int main(int argc, char** argv) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread only, and this is its end.
    std::exit(morbelt::run_batch(argc, argv));
}
