#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/file_system.h"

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

// Opens the run log that will replace path when it is closed, as any file the
// program writes replaces its earlier one: whole, or not at all. Until then an
// earlier log stays as it was. False, with log_file absent, when path could
// not be written.
bool log_open(const char* path);

// Whether path (matched ignoring case, links followed) is the file that the
// open run log will replace: then writing path would lose one of the two.
bool is_run_log(const char* path);

// The open run log will not be put in place: log_close then leaves the
// earlier file as it was.
void log_keep_earlier();

// Whether a run log is open: log_file, or a log whose file an output group
// writes later (then log_file stays absent and the text is kept).
bool log_is_open();

// For a log whose file is written with its group: the text told, which ends
// the log so far and tells that the file of the group's step step was
// written, is replaced by instead should that file not be written. The log
// then holds what it would have held had the file been written at once.
void log_told_of_step(std::size_t step, const char* told, const char* instead);

// Closes the run log if one is open, putting a log opened by log_open in its
// place; log_file is absent afterwards. True when the log is in place; written,
// when given, then receives the identity of the file.
bool log_close(FileId* written = nullptr);

} // namespace morbelt
