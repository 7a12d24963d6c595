#include <cstdlib>

#include "driver/run.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread only, and this is its end.
    std::exit(morbelt::run_morbelt(argc, argv));
}
