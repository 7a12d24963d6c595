#pragma once

namespace morbelt {

// morbelt-history, the register's queries: runs one command and returns the
// exit status (0 done, 1 a HEX the register never made or a chain that does
// not hold, 2 wrong usage or a register or file that cannot be used).
int run_history(int argc, const char* const* argv);

} // namespace morbelt
