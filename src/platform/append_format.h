#pragma once

#include <string>

#include "platform/log_file.h"

namespace morbelt {

// Appends to out the text that format and its arguments give, however long,
// as it is (no line ends translated): for the pictures and pages that are
// built as one string before they are written whole.
void append_format(std::string& out, const char* format, ...) MORBELT_PRINTF(2, 3);

} // namespace morbelt
