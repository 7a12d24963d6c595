#include "digital/compute_digital_coeffs.h"

#include <cmath>
#include <limits>

namespace morbelt {

namespace {

constexpr int ORDER = 4; // powers 0..3 of each input

// C(n, r) for n, r = 0..3.
constexpr double BINOMIAL[ORDER][ORDER] = {
    {1, 0, 0, 0},
    {1, 1, 0, 0},
    {1, 2, 1, 0},
    {1, 3, 3, 1},
};

// Repeated multiplication keeps x^0 at 1 even for an infinite or NaN base, so an
// unused offset never spoils a term.
double power(double x, int n) {
    double result = 1.0;
    for (int i = 0; i < n; ++i) {
        result *= x;
    }
    return result;
}

double sign(int n) {
    return n % 2 == 0 ? 1.0 : -1.0;
}

// The span times a finished sum. A sum of nothing but zero terms stays zero
// whatever the span, an infinite one too, where the product would be NaN.
double spanned(double span, double sum) {
    return sum == 0.0 ? 0.0 : span * sum;
}

// The integer nearest to x, halves away from zero, still as a double.
double rounded_half_away(double x) {
    // Exactly: the fraction x - trunc(x) is exact, so a value just below a half
    // stays below it. Adding 0.5 in double would turn 0.49999999999999994 into
    // 1, and so does the C library's round on some platforms (mingw-w64).
    const double t = std::trunc(x);
    return std::fabs(x - t) >= 0.5 ? t + std::copysign(1.0, x) : t;
}

} // namespace

bool fits_int32(double x) {
    const double r = rounded_half_away(x);
    // Written so that NaN fails the test too.
    return r >= -2147483648.0 && r <= 2147483647.0;
}

std::int32_t round_to_int(double x) {
    constexpr std::int32_t NOT_REPRESENTABLE = std::numeric_limits<std::int32_t>::min();
    // Checked before the conversion, which is undefined for values out of range.
    if (!fits_int32(x)) {
        return NOT_REPRESENTABLE;
    }
    return static_cast<std::int32_t>(rounded_half_away(x));
}

double prescale_used(double m) {
    return m < MIN_PRESCALE ? STD_PRESCALE : m;
}

DigitalQuotients digital_quotients(const AnalogCoeffs& analog, double m, double p_scale,
                                   double t_scale) {
    DigitalQuotients quotients;
    // Re-expanding (m (y - tf0))^j into powers of y gives, for the y^k term,
    // C(j, k) (-tf0)^(j - k) m^j; likewise for x with pf0.
    for (int k = 0; k < ORDER; ++k) {
        double sum = 0.0;
        for (int j = k; j < ORDER; ++j) {
            // A zero coefficient adds nothing, even where the powers of the
            // prescale or offset beside it overflowed (0 * inf is NaN).
            if (analog.tc[j] == 0.0) {
                continue;
            }
            sum += BINOMIAL[j][k] * sign(j - k) * analog.tc[j] * power(m, j) *
                   power(analog.tf0, j - k);
        }
        quotients.tc[k] = spanned(analog.t_span, sum) / (t_scale * power(STD_PRESCALE, k));
    }

    for (int k = 0; k < ORDER * ORDER; ++k) {
        const int a = k / ORDER; // power of the pressure input
        const int b = k % ORDER; // power of the temperature input
        double sum = 0.0;
        for (int i = a; i < ORDER; ++i) {
            for (int j = b; j < ORDER; ++j) {
                if (analog.pc[i][j] == 0.0) {
                    continue;
                }
                sum += BINOMIAL[i][a] * BINOMIAL[j][b] * sign((i - a) + (j - b)) * analog.pc[i][j] *
                       power(m, i + j) * power(analog.pf0, i - a) * power(analog.tf0, j - b);
            }
        }
        quotients.pc[k] = spanned(analog.p_span, sum) / (p_scale * power(STD_PRESCALE, a + b));
    }
    return quotients;
}

void compute_digital_coeffs(AnalogCoeffs& analog, DigitalCoeffs& image) {
    analog.m = prescale_used(analog.m);
    const DigitalQuotients quotients =
        digital_quotients(analog, analog.m, image.pcal_scale_std, image.tcal_scale_std);
    for (int k = 0; k < TC_COMPUTED; ++k) {
        image.tc[k] = round_to_int(quotients.tc[k]);
    }
    for (int k = 0; k < PC_COMPUTED; ++k) {
        image.pc[k] = round_to_int(quotients.pc[k]);
    }
}

} // namespace morbelt
