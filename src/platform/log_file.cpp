#include "platform/log_file.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>

#include "platform/file_names.h"
#include "platform/output_group.h"
#include "platform/replace_file.h"
#include "platform/text_file.h"

namespace morbelt {

std::FILE* log_file = nullptr;

namespace {

OutputFile log_output;
// The text of a log opened by log_open. It reaches the file only when the log
// is put in place, so it is kept whole and written in one go.
std::string log_text;
// For a log written with its group (see log_told_of_step): what it holds
// should that step's file not be written.
std::size_t told_step = NO_STEP;
std::string text_if_unwritten;

bool log_is_buffered() {
    return log_output.deferred || (log_file != nullptr && log_file == log_output.stream);
}

} // namespace

bool log_is_open() {
    return log_file != nullptr || log_output.deferred;
}

void log_printf(const char* format, ...) {
    if (!log_is_open()) {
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
    log_file = log_output.stream; // absent when the group writes the file
    log_text.clear();
    told_step = NO_STEP;
    return true;
}

void log_told_of_step(std::size_t step, const char* told, const char* instead) {
    std::string told_text;
    append_text(told_text, told, std::strlen(told));
    OutputGroup* const group = joined_output_group();
    if (!log_is_buffered() || group == nullptr || step >= group->steps.size() ||
        log_text.size() < told_text.size() ||
        log_text.compare(log_text.size() - told_text.size(), told_text.size(), told_text) != 0) {
        return;
    }
    std::string otherwise = log_text.substr(0, log_text.size() - told_text.size());
    append_text(otherwise, instead, std::strlen(instead));
    if (!log_output.deferred) {
        // A log written in place, now: the file it tells of is written now
        // too, so that the log tells what became of it.
        write_group_file(*group, step);
        if (group->steps[step].unwritten) {
            log_text = std::move(otherwise);
        }
        return;
    }
    told_step = step;
    text_if_unwritten = std::move(otherwise);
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
    if (!log_is_open()) {
        return false;
    }
    // The run has no failure path for its log: a log that cannot be put in
    // place at the end is lost like any earlier failed log write.
    bool ok = false;
    if (log_output.deferred) {
        // The group writes the file: the step just joined, told what to hold
        // should the file it tells of not be written.
        ok = output_write(log_output, log_text.data(), log_text.size());
        ok = output_commit(log_output) && ok;
        const std::size_t step = last_output_write();
        if (ok && step != NO_STEP && told_step != NO_STEP && told_step < step) {
            GroupStep& joined = joined_output_group()->steps[step];
            joined.told_of = told_step;
            joined.data_if_unwritten = std::move(text_if_unwritten);
        }
        log_output = OutputFile{};
        log_text.clear();
        told_step = NO_STEP;
        text_if_unwritten.clear();
    } else if (log_is_buffered()) {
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
