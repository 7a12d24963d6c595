/*
 * Runs a table of per-line steps over a coefficient file and supplies the small stores and tests
 * such tables are built from. read_file opens the path and hands the stream to read_lines, which
 * gives each line to the step at its position. The first failing step ends the read, and the
 * record keeps what earlier steps stored.
 */
#include "analog/line_rules.h"

#include <cmath>
#include <cstring>

#include "analog/line_values.h"
#include "platform/log_file.h"

namespace morbelt {

bool ignore_line(const char*, int, AnalogCoeffs&) {
    return true;
}

void copy_line(char* field, const char* line) {
    // A line read holds at most LINE_READ_SIZE - 1 characters, so it fits in
    // every text field of the record with its terminator.
    std::memcpy(field, line, std::strlen(line) + 1);
}

bool same_real(double stored, const char* line) {
    // Written as a negated greater-than because any comparison with NaN is false, which makes a
    // NaN difference a match.
    return !(std::fabs(stored - parse_real(line)) > MATCH_TOLERANCE);
}

bool same_integer(std::int16_t stored, const char* line) {
    return parse_int(line) == stored;
}

bool same_word(const char (&stored)[31], const char* line) {
    char word[31];
    take_word(line, word);
    return std::strcmp(word, stored) == 0;
}

bool is_zero_line(const char* line) {
    return parse_int(line) == 0;
}

ReadStatus read_lines(TextIn& in, AnalogCoeffs& record, const LineStep* steps, int count) {
    char line[LINE_READ_SIZE];
    for (int number = 1; number <= count; ++number) {
        if (!text_gets(in, line, LINE_READ_SIZE)) {
            return in.failed ? READ_OPEN_FAILED : READ_TOO_FEW_LINES;
        }
        if (!steps[number - 1](line, number, record)) {
            return number;
        }
    }
    // One read beyond the last step must find nothing.
    if (text_gets(in, line, LINE_READ_SIZE)) {
        return READ_TOO_MANY_LINES;
    }
    return in.failed ? READ_OPEN_FAILED : READ_OK;
}

ReadStatus read_file(const char* path, AnalogCoeffs& record, const LineStep* steps, int count) {
    log_printf("Reading %s ... ", path);
    TextIn in;
    if (!text_open(in, path)) {
        return READ_OPEN_FAILED;
    }
    const ReadStatus status = read_lines(in, record, steps, count);
    if (status != READ_OK) {
        text_close(in);
        return status;
    }
    // A failed close turns a good read into a failure, before Done is printed.
    if (!text_close(in)) {
        return READ_OPEN_FAILED;
    }
    log_printf("Done\n");
    return READ_OK;
}

} // namespace morbelt
