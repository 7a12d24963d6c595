/*
 * Puts the calibration and the image into forms that can be evaluated side by side. The
 * calibration keeps its own offsets and prescale, while the image's integers are read from its
 * bytes and apply to plain inputs times the standard prescale. For pressure, each side is first
 * reduced to a cubic in the pressure input by fixing the temperature input.
 */
#include "accuracy/polynomials.h"

#include <bit>
#include <cstring>

#include "digital/compute_digital_coeffs.h"

namespace morbelt {

namespace {

// The span times one coefficient. A zero coefficient stays zero whatever the
// span, as in the conversion, where the product with an infinite span would be
// NaN.
double spanned(double span, double coefficient) {
    return coefficient == 0.0 ? 0.0 : span * coefficient;
}

// Built by shifts, so the result does not depend on the host's byte order. The casts come first
// because a byte promoted to int could overflow when shifted by 24.
std::uint32_t big_endian_word(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

std::int32_t big_endian_int(const std::uint8_t* bytes) {
    return std::bit_cast<std::int32_t>(big_endian_word(bytes));
}

double big_endian_float(const std::uint8_t* bytes) {
    return std::bit_cast<float>(big_endian_word(bytes));
}

} // namespace

AnalogPolynomials analog_polynomials(const AnalogCoeffs& analog, double m) {
    AnalogPolynomials p;
    p.m = m;
    p.tf0 = analog.tf0;
    p.pf0 = analog.pf0;
    for (int j = 0; j < 4; ++j) {
        p.temperature.c[j] = spanned(analog.t_span, analog.tc[j]);
        for (int i = 0; i < 4; ++i) {
            p.pressure[i][j] = spanned(analog.p_span, analog.pc[i][j]);
        }
    }
    return p;
}

Cubic pressure_in_v(const AnalogPolynomials& analog, double u) {
    Cubic f;
    for (int i = 0; i < 4; ++i) {
        const double* row = analog.pressure[i];
        // Row i holds the factors of v^i, so summing it over the powers of u gives coefficient i
        // of the cubic.
        f.c[i] = ((row[3] * u + row[2]) * u + row[1]) * u + row[0];
    }
    return f;
}

ImagePolynomials image_polynomials(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    ImagePolynomials p;
    p.p_scale = big_endian_float(image + offsetof(DigitalCoeffs, pcal_scale_std));
    p.t_scale = big_endian_float(image + offsetof(DigitalCoeffs, tcal_scale_std));
    for (int k = 0; k < PC_COMPUTED; ++k) {
        p.pc[k] = big_endian_int(image + offsetof(DigitalCoeffs, pc) + sizeof(std::int32_t) * k);
    }
    for (int k = 0; k < TC_COMPUTED; ++k) {
        p.tc[k] = big_endian_int(image + offsetof(DigitalCoeffs, tc) + sizeof(std::int32_t) * k);
    }
    return p;
}

double image_temperature(const ImagePolynomials& image, double y) {
    // No offset is subtracted here: y is the raw input, not the normalised u.
    const double s = STD_PRESCALE * y;
    return image.t_scale * (((image.tc[3] * s + image.tc[2]) * s + image.tc[1]) * s + image.tc[0]);
}

Cubic image_pressure_in_x(const ImagePolynomials& image, double y) {
    const double s = STD_PRESCALE * y;
    Cubic f;
    for (std::size_t a = 0; a < 4; ++a) {
        // Each power of x owns four neighbouring slots, one per power of y; a = 2 uses pc[8] to
        // pc[11].
        const std::int32_t* row = &image.pc[4 * a];
        f.c[a] = image.p_scale * (((row[3] * s + row[2]) * s + row[1]) * s + row[0]);
    }
    return f;
}

} // namespace morbelt
