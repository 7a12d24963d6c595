#pragma once

#include <cstdint>

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"

namespace morbelt {

// c[0] + c[1] t + c[2] t^2 + c[3] t^3; higher terms may be zero.
struct Cubic {
    double c[4] = {};
};

inline double evaluate(const Cubic& f, double t) {
    return ((f.c[3] * t + f.c[2]) * t + f.c[1]) * t + f.c[0];
}

inline double slope(const Cubic& f, double t) {
    return (3.0 * f.c[3] * t + 2.0 * f.c[2]) * t + f.c[1];
}

// The calibration's two polynomials in the normalised inputs u = m (y - tf0)
// and v = m (x - pf0), spans multiplied in.
struct AnalogPolynomials {
    double m = 0;          // the prescale the inputs are normalised with
    double tf0 = 0;        // temperature offset
    double pf0 = 0;        // pressure offset
    Cubic temperature;     // T in u
    double pressure[4][4]; // P = sum of pressure[i][j] v^i u^j
};

// The polynomials of a record, normalised with prescale m.
AnalogPolynomials analog_polynomials(const AnalogCoeffs& analog, double m);

// P at a fixed u, as a cubic in v.
Cubic pressure_in_v(const AnalogPolynomials& analog, double u);

// The polynomials that an image holds: integer coefficients of plain powers of
// STD_PRESCALE times each input, in units of the image's scale factors.
struct ImagePolynomials {
    double p_scale = 0;
    double t_scale = 0;
    std::int32_t pc[PC_COMPUTED] = {}; // pc[4a + b]: power a of x, b of y
    std::int32_t tc[TC_COMPUTED] = {};
};

// Takes the coefficients and scale factors from an image as written, most
// significant byte first.
ImagePolynomials image_polynomials(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

// T_d at temperature input y.
double image_temperature(const ImagePolynomials& image, double y);

// P_d at a fixed temperature input y, as a cubic in STD_PRESCALE x.
Cubic image_pressure_in_x(const ImagePolynomials& image, double y);

} // namespace morbelt
