#pragma once

#include "analog/analog_coeffs.h"
#include "platform/text_file.h"

namespace morbelt {

// One line of a coefficient file format: stores or tests the line against the
// record, and returns false when the line fails its test. number is the line's
// number as reads count it.
using LineStep = bool (*)(const char* line, int number, AnalogCoeffs& record);

// Line kinds shared by both formats.
bool ignore_line(const char* line, int number, AnalogCoeffs& record);
// A copy of the line as read, line feed included.
void copy_line(char* field, const char* line);
// The repeated-value check: fails only when the difference exceeds
// MATCH_TOLERANCE (a NaN difference passes).
bool same_real(double stored, const char* line);
bool same_integer(std::int16_t stored, const char* line);
bool same_word(const char (&stored)[31], const char* line);
bool is_zero_line(const char* line);

// Applies the steps to the lines of in, then makes the end test. Returns
// READ_OK, the number of a failing line, READ_TOO_FEW_LINES,
// READ_TOO_MANY_LINES, or READ_OPEN_FAILED after an I/O error.
ReadStatus read_lines(TextIn& in, AnalogCoeffs& record, const LineStep* steps, int count);

// The frame of a read: progress text, open, lines, end test, close, "Done\n".
ReadStatus read_file(const char* path, AnalogCoeffs& record, const LineStep* steps, int count);

} // namespace morbelt
