#pragma once

#include <string>
#include <vector>

#include "platform/log_file.h"

namespace morbelt {

// One line of text per problem found, in the order found.
using Problems = std::vector<std::string>;

// Appends one problem, formatted as printf formats it.
void add_problem(Problems& problems, const char* format, ...) MORBELT_PRINTF(2, 3);

} // namespace morbelt
