#include "platform/log_file.h"

#include <cstdarg>

#include "platform/replace_file.h"
#include "platform/text_file.h"

namespace morbelt {

std::FILE* log_file = nullptr;

namespace {

OutputFile log_output;

} // namespace

void log_printf(const char* format, ...) {
    if (log_file == nullptr) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    text_vprintf(log_file, format, args);
    va_end(args);
}

bool log_open(const char* path) {
    log_close();
    if (!output_open(log_output, path)) {
        return false;
    }
    log_file = log_output.stream;
    return true;
}

bool log_close() {
    if (log_file == nullptr) {
        return false;
    }
    // The run has no failure path for its log: a log that cannot be put in
    // place at the end is lost like any earlier failed log write.
    bool ok = false;
    if (log_file == log_output.stream) {
        ok = output_commit(log_output);
        log_output = OutputFile{};
    } else {
        ok = std::fclose(log_file) == 0; // a stream that a test put there
    }
    log_file = nullptr;
    return ok;
}

} // namespace morbelt
