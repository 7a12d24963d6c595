#pragma once

namespace morbelt {

// The whole run of the morbelt command: returns the exit status, 0 when
// NAME.HEX was written and 1 otherwise.
int run_morbelt(int argc, char** argv);

} // namespace morbelt
