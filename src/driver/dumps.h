#pragma once

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"

namespace morbelt {

// Where the rows of a dump go: the run log, or any other text output.
using DumpPrintf = void (*)(const char* format, ...);

// The analog record, row by row, as the two files gave it.
void dump_analog_coeffs(const AnalogCoeffs& analog, DumpPrintf out);
// The image, row by row, with every field in host order.
void dump_digital_coeffs(const DigitalCoeffs& image, DumpPrintf out);

// Both dumps into the run log; skipped while no log is open.
void log_analog_coeffs(const AnalogCoeffs& analog);
void log_digital_coeffs(const DigitalCoeffs& image);

} // namespace morbelt
