#include "platform/log_file.h"

#include <cstdarg>

#include "platform/file_names.h"
#include "platform/replace_file.h"
#include "platform/text_file.h"

namespace morbelt {

std::FILE* log_file = nullptr;

namespace {

OutputFile log_output;
// The text of a log opened by log_open. It reaches the file only when the log
// is put in place, so it is kept whole and written in one go.
std::string log_text;

bool log_is_buffered() {
    return log_file != nullptr && log_file == log_output.stream;
}

} // namespace

void log_printf(const char* format, ...) {
    if (log_file == nullptr) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    if (log_is_buffered()) {
        append_vprintf(log_text, format, args);
    } else {
        text_vprintf(log_file, format, args);
    }
    va_end(args);
}

bool log_open(const char* path) {
    log_close();
    if (!output_open(log_output, path)) {
        return false;
    }
    log_file = log_output.stream;
    log_text.clear();
    return true;
}

bool is_run_log(const char* path) {
    if (!log_is_buffered() || !log_output.target_existed) {
        return false;
    }
    // A name that exists as given is its own match: one look, not two.
    FileId id;
    return (file_id(path, id) || file_id(resolve_file_name(path), id)) && id == log_output.id;
}

void log_keep_earlier() {
    if (log_is_buffered()) {
        log_output.failed = true;
    }
}

bool log_close(FileId* written) {
    if (log_file == nullptr) {
        return false;
    }
    // The run has no failure path for its log: a log that cannot be put in
    // place at the end is lost like any earlier failed log write.
    bool ok = false;
    if (log_is_buffered()) {
        ok = output_write(log_output, log_text.data(), log_text.size());
        ok = output_commit(log_output) && ok;
        if (ok && written != nullptr) {
            *written = log_output.id;
        }
        log_output = OutputFile{};
        log_text.clear();
    } else {
        ok = std::fclose(log_file) == 0; // a stream that a test put there
    }
    log_file = nullptr;
    return ok;
}

} // namespace morbelt
