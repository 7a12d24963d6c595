#pragma once

#include <cstddef>

#include "analog/analog_coeffs.h"
#include "platform/text_file.h"

namespace morbelt {

// Number of lines of a pressure calibration file.
inline constexpr int CRF_LINES = 35;

// Reads the pressure calibration file at path into record.
ReadStatus read_crf(const char* path, AnalogCoeffs& record);

// The same lines and tests on an open stream, without progress text.
ReadStatus read_crf_lines(TextIn& in, AnalogCoeffs& record);

} // namespace morbelt
