#pragma once

#include <cstddef>

namespace morbelt {

// Writes data to path so that path afterwards holds either all of data or,
// on failure, exactly what it held before. The data goes to a temporary file in
// the same directory, which is renamed over path only once it was written and
// closed. The name is matched ignoring case, as the text-mode files are.
// Returns true on success.
bool replace_file(const char* path, const void* data, std::size_t size);

// Test seam: makes the next replace_file calls fail at the chosen step.
enum class ReplaceFault { none, write, close, rename };
extern ReplaceFault replace_fault;

} // namespace morbelt
