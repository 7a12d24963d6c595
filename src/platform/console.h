#pragma once

#include <cstdio>

namespace morbelt {

// A reader of the program's output that has gone (a closed pipe) no longer
// ends the process: the failed write is noticed instead (output_lost), so the
// program can finish what it is doing and say so in its exit status.
void ignore_broken_pipes();

// Whether standard output or standard error could not be written (a closed
// pipe, a full disk), after flushing both.
bool output_lost();

// How many processes share this program's console window; 0 when it has
// none, or where the system cannot tell (everywhere but Windows).
using ConsoleProcessCount = unsigned (*)();
unsigned console_process_count();

// Whether the program has a console window to itself: it was started by a
// double-click, a drag and drop or "Open with", and the window closes the
// moment it ends. From a command prompt, a script or a pipe it shares its
// console (or has none).
bool console_is_own(ConsoleProcessCount count = console_process_count);

// In a console of its own, prints "PRESS 'ENTER' TO QUIT" to out and reads
// one character from in, so the last words stay readable; anywhere else does
// nothing at all.
void wait_if_own_console(std::FILE* out, std::FILE* in,
                         ConsoleProcessCount count = console_process_count);

} // namespace morbelt
