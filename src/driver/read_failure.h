#pragma once

#include <string>

#include "analog/analog_coeffs.h"

namespace morbelt {

// The console line, without its line end, that reports a read of file_name
// ending with status (not READ_OK).
std::string read_failure_text(ReadStatus status, const char* file_name);

// Completes the reader's unfinished progress line in the run log.
void log_read_failure(ReadStatus status);

} // namespace morbelt
