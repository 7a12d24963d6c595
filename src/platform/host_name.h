#pragma once

#include <string>

namespace morbelt {

// The name of the computer the program runs on, as its system gives it; ""
// when the system gives none.
std::string host_name();

} // namespace morbelt
