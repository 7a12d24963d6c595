#pragma once

#include <cstdint>

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"

namespace morbelt {

// The double nearest to this literal; deliberately not 1/28125.
inline constexpr double STD_PRESCALE = 3.555555555556e-05;
// Smallest prescale used as read; anything below is replaced by STD_PRESCALE.
inline constexpr double MIN_PRESCALE = 1e-7;

// Nearest integer, halves away from zero; -2147483648 for NaN, infinities and
// values that do not fit in 32 bits.
std::int32_t round_to_int(double x);

// Fills digital pc[0..15] and tc[0..3] from the analog polynomials, re-expanded
// in plain powers of the standard-prescaled inputs. May replace analog.m.
void compute_digital_coeffs(AnalogCoeffs& analog, DigitalCoeffs& image);

} // namespace morbelt
