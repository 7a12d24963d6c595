#pragma once

#include <cstdio>

namespace morbelt {

// The run log: absent (null) until a log is opened; every write is skipped
// while it is absent. Written as a text-mode stream, "\n" stored as CR LF.
extern std::FILE* log_file;

#if defined(__GNUC__)
#define MORBELT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define MORBELT_PRINTF(f, a)
#endif

void log_printf(const char* format, ...) MORBELT_PRINTF(1, 2);

// Closes the run log if one is open; log_file is absent afterwards.
void log_close();

} // namespace morbelt
