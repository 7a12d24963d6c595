#include "platform/log_file.h"

#include <cstdarg>

#include "platform/text_file.h"

namespace morbelt {

std::FILE* log_file = nullptr;

void log_printf(const char* format, ...) {
    if (log_file == nullptr) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    text_vprintf(log_file, format, args);
    va_end(args);
}

void log_close() {
    if (log_file != nullptr) {
        // The run has no failure path for its log: a log that cannot be
        // flushed at the end is lost like any earlier failed log write.
        (void)std::fclose(log_file);
        log_file = nullptr;
    }
}

} // namespace morbelt
