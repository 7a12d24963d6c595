#pragma once

#include <chrono>
#include <cstdio>

namespace morbelt {

// The progress line on a terminal: "  120/1000 units, 2 failed, about 1:05 left",
// redrawn in place at most ten times a second.
struct Progress {
    std::FILE* terminal = nullptr; // null: nothing is drawn
    int total = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last_drawn;
    bool ever_drawn = false;
    int width = 0; // of the line on the terminal, 0 when none is
};

// A progress line on standard error when it is a terminal and shown is set.
Progress start_progress(int total, bool shown);

// Redraws the line when a tenth of a second has passed since the last time.
void show_progress(Progress& progress, int done, int failed);

// Removes the line, so other output can take its place; the next
// show_progress draws it again.
void clear_progress(Progress& progress);

// The line's text, for done units of total after elapsed seconds.
void format_progress(char (&text)[96], int done, int total, int failed, double elapsed_seconds);

} // namespace morbelt
