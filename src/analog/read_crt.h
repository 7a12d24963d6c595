#pragma once

#include "analog/analog_coeffs.h"
#include "platform/text_file.h"

namespace morbelt {

// Number of lines of a temperature calibration file.
inline constexpr int CRT_LINES = 23;

// Reads the temperature calibration file at path into a record that read_crf
// filled, testing every value the two files share.
ReadStatus read_crt(const char* path, AnalogCoeffs& record);

// The same lines and tests on an open stream, without progress text.
ReadStatus read_crt_lines(TextIn& in, AnalogCoeffs& record);

} // namespace morbelt
