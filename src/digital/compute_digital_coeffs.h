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

// True when round_to_int gives x's nearest integer; false when that does not
// fit in 32 bits or x is NaN, so the slot gets -2147483648 instead.
bool fits_int32(double x);

// The prescale that the conversion uses for a record whose prescale is m.
double prescale_used(double m);

// The 20 values that compute_digital_coeffs rounds, before rounding: the
// polynomials of analog with prescale m, in units of the scale factors.
struct DigitalQuotients {
    double tc[TC_COMPUTED];
    double pc[PC_COMPUTED];
};
DigitalQuotients digital_quotients(const AnalogCoeffs& analog, double m, double p_scale,
                                   double t_scale);

// Fills digital pc[0..15] and tc[0..3] from the analog polynomials, re-expanded
// in plain powers of the standard-prescaled inputs. May replace analog.m.
void compute_digital_coeffs(AnalogCoeffs& analog, DigitalCoeffs& image);

} // namespace morbelt
