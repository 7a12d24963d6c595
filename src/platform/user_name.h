#pragma once

#include <string>

namespace morbelt {

// The name of the user the program runs as, as the system gives it; "" when
// it gives none.
std::string user_name();

} // namespace morbelt
