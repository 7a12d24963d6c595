#pragma once

#include <cstdint>

#include "analog/analog_coeffs.h"
#include "batch/run_unit.h"
#include "digital/digital_coeffs.h"

namespace morbelt {

// Judges how closely image (as written) reproduces as_read, the calibration
// as the readers left it, and records it in report: the figures, the
// problems, their codes among the warnings, the error map when asked for. An
// error, where the judgement is enforced, turns a converted unit (or, in an
// audit, a matching one) inaccurate; its files stay as they are.
void judge_unit_accuracy(UnitReport& report, const AnalogCoeffs& as_read,
                         const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                         const BatchOptions& options);

// The problem codes of the judgement, separated by spaces.
std::string accuracy_codes(const UnitReport& report);

} // namespace morbelt
