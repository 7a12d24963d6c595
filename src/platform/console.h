#pragma once

namespace morbelt {

// A reader of the program's output that has gone (a closed pipe) no longer
// ends the process: the failed write is noticed instead (output_lost), so the
// program can finish what it is doing and say so in its exit status.
void ignore_broken_pipes();

// Whether standard output or standard error could not be written (a closed
// pipe, a full disk), after flushing both.
bool output_lost();

} // namespace morbelt
