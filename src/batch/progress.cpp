/*
 * Keeps one status line on a terminal, its state held in the caller's Progress. start_progress
 * decides once whether to draw; with a null terminal, later calls return at once. The width stored
 * by show_progress tells the next draw, or clear_progress, how many columns to blank.
 */
#include "batch/progress.h"

#include <cmath>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace morbelt {

namespace {

bool is_terminal(std::FILE* file) {
#ifdef _WIN32
    return _isatty(_fileno(file)) != 0;
#else
    return isatty(fileno(file)) != 0;
#endif
}

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

} // namespace

Progress start_progress(int total, bool shown) {
    Progress progress;
    progress.total = total;
    progress.start = std::chrono::steady_clock::now();
    if (shown && is_terminal(stderr)) {
        progress.terminal = stderr;
    }
    return progress;
}

void format_progress(char (&text)[96], int done, int total, int failed, double elapsed_seconds) {
    const int length =
        std::snprintf(text, sizeof text, "%d/%d units, %d failed", done, total, failed);
    // Needs a finished unit to divide by. The mean time per unit is carried over to the rest: 10
    // of 40 done in 30 s gives 3 s each, so 90 s, shown as 1:30.
    if (done > 0 && done < total && length > 0) {
        const double left = elapsed_seconds / done * (total - done);
        const long seconds = std::lround(left);
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      ", about %ld:%02ld left", seconds / 60, seconds % 60);
    }
}

void show_progress(Progress& progress, int done, int failed) {
    if (progress.terminal == nullptr) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A call too soon is dropped, not postponed; ever_drawn lets the first through.
    if (progress.ever_drawn && now - progress.last_drawn < REDRAW_INTERVAL) {
        return;
    }
    char text[96];
    const double elapsed = std::chrono::duration<double>(now - progress.start).count();
    format_progress(text, done, progress.total, failed, elapsed);
    const int width = static_cast<int>(std::strlen(text));
    // From 30 columns to 20, ten blanks follow the text, which is printed again to leave the
    // cursor at its end.
    if (progress.width > width) {
        // Blanks over what the longer earlier line left.
        std::fprintf(progress.terminal, "\r%s%*s\r%s", text, progress.width - width, "", text);
    } else {
        std::fprintf(progress.terminal, "\r%s", text);
    }
    std::fflush(progress.terminal);
    progress.width = width;
    progress.ever_drawn = true;
    progress.last_drawn = now;
}

void clear_progress(Progress& progress) {
    if (progress.terminal == nullptr || progress.width == 0) {
        return;
    }
    std::fprintf(progress.terminal, "\r%*s\r", progress.width, "");
    std::fflush(progress.terminal);
    progress.width = 0;
}

} // namespace morbelt
