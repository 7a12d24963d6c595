/*
 * Checks how closely the coefficients stored in an image reproduce the calibration they came from.
 * The calibration's polynomials are inverted at each point of a temperature and pressure grid to
 * find the inputs that give that point; calibration and image are then both evaluated at those
 * inputs and their difference is recorded. Temperature is solved first, since its input fixes the
 * cubic that pressure is solved on. Errors and warnings gather in one Findings object that is
 * passed through the steps and turned into the verdict at the end. The remaining functions give
 * names to the enumerators and parse a mode or a tolerance from text.
 */
#include "accuracy/accuracy.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "accuracy/branches.h"
#include "accuracy/polynomials.h"
#include "digital/compute_digital_coeffs.h"
#include "platform/log_file.h"

namespace morbelt {

namespace {

constexpr int N = ACCURACY_GRID;
// How far from its offset a 24-bit input can reach, in counts.
constexpr double INPUT_COUNTS = 16777216.0;
// Half a unit of the image's coefficients, 2^-12.
constexpr double HALF_UNIT = 0.5 / 4096.0;
// The prescaled inputs the image's polynomials are made for.
constexpr double NOMINAL_LOW = -0.5;
constexpr double NOMINAL_HIGH = 1.5;
// A slope under this share of the mean one counts as near a turning point.
constexpr double FLAT_SHARE = 0.1;
constexpr double INF = std::numeric_limits<double>::infinity();

// Errors and warnings are kept apart until the end because the verdict depends on which list is
// empty, and because the final list puts all errors before the warnings.
struct Findings {
    std::vector<AccuracyProblem> errors;
    std::vector<AccuracyProblem> warnings;
};

// The attribute counts parameters from 1: format is the fourth and its values start at the fifth.
// Changing the parameter list means changing both numbers.
void add(Findings& findings, AccuracySeverity severity, AccuracyCode code, const char* format, ...)
    MORBELT_PRINTF(4, 5);
void add(Findings& findings, AccuracySeverity severity, AccuracyCode code, const char* format,
         ...) {
    // vsnprintf cuts a message that does not fit and still terminates it, so a long text loses its
    // tail but cannot overrun the buffer.
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AccuracyProblem problem;
    problem.severity = severity;
    problem.code = code;
    problem.message = text;
    (severity == AccuracySeverity::error ? findings.errors : findings.warnings)
        .push_back(std::move(problem));
}

// The sum of |s|^k for k = 0..3: what half a unit in each coefficient can add
// up to at prescaled input s.
double power_sum(double s) {
    // Horner's form of 1 + a + a^2 + a^3. For s = -1.5 it gives ((2.5 * 1.5) + 1) * 1.5 + 1 =
    // 8.125, the same as for s = 1.5.
    const double a = std::fabs(s);
    return ((a + 1.0) * a + 1.0) * a + 1.0;
}

// An error that is not a number counts as larger than any.
double magnitude(double error) {
    // Comparisons with NaN are false, so a NaN given to Largest would be passed over, or would
    // stay for good if it came first. As infinity it wins and then fails a finite tolerance.
    return std::isnan(error) ? INF : std::fabs(error);
}

// The serial value and part number as the image holds them.
void name_unit(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], AccuracyResult& result) {
    result.serial_number = image_serial_number(image);
    const char* part = reinterpret_cast<const char*>(image + offsetof(DigitalCoeffs, part_number));
    // The search is limited to the size of the field, so a part number that fills it without a
    // terminating zero is taken whole and nothing after it is read.
    const std::size_t size = sizeof DigitalCoeffs::part_number;
    result.part_number.assign(part, std::find(part, part + size, '\0'));
}

// Step 6, first rule: a slot saturates when its value before rounding does
// not fit, as the conversion of as_read computes it.
void check_saturation(const AnalogCoeffs& as_read, Findings& findings) {
    // The scale is a float's bit pattern widened to double, so the quotients use the value the
    // float really has and not a more exact decimal. The same scale serves both pressure and
    // temperature.
    const double scale = std::bit_cast<float>(SCALE_STD_BITS);
    const DigitalQuotients q = digital_quotients(as_read, prescale_used(as_read.m), scale, scale);
    const auto check = [&](const char* block, int slot, double value) {
        if (!fits_int32(value)) {
            add(findings, AccuracySeverity::error, AccuracyCode::saturated_coefficient,
                "coefficient %s[%d] saturates: its value %.6g does not fit in 32 bits and is "
                "written as -2147483648",
                block, slot, value);
        }
    };
    // Each slot is tested on its own and gets its own error, so one call can report several
    // coefficients.
    for (int k = 0; k < TC_COMPUTED; ++k) {
        check("tc", k, q.tc[k]);
    }
    for (int k = 0; k < PC_COMPUTED; ++k) {
        check("pc", k, q.pc[k]);
    }
}

// Step 1: the prescale the polynomials are evaluated with. A negative one
// states another function of the inputs than the standard prescale that the
// image holds, so it is judged as the file states it; with 0 the file states
// none, and the standard prescale is the only meaning left.
double reference_prescale(double m, Findings& findings) {
    if (m < 0.0) {
        add(findings, AccuracySeverity::error, AccuracyCode::negative_prescale,
            "the prescale M is negative; the image uses the standard prescale, so it does not "
            "reproduce the calibration");
        return m;
    }
    // Minus zero also lands here, since it is not below 0.0 but equals it.
    if (m == 0.0) {
        add(findings, AccuracySeverity::warning, AccuracyCode::prescale_replaced,
            "prescale %.6g in the CRF; judged with the standard prescale that the image uses", m);
        return judged_prescale(m);
    }
    // Only a positive prescale that is too small is reported here, and it is still returned
    // unchanged so the errors measured later refer to the file's own polynomial. The code is the
    // same as for a zero prescale, but as an error and not a warning, so the code alone does not
    // tell the severity.
    if (m < MIN_PRESCALE) {
        add(findings, AccuracySeverity::error, AccuracyCode::prescale_replaced,
            "prescale %.6g in the CRF is below %g: the image encodes the standard prescale "
            "%.13g instead, another polynomial than the file's",
            m, MIN_PRESCALE, STD_PRESCALE);
    }
    return m;
}

// The branches of f that cover [low, high], looked for within the usual
// inputs first and, where none is there, over all of span (at least the
// usual inputs); wide says the second search found them.
int covering_branch(const Cubic& f, double span, double low, double high, Branch& found,
                    bool& wide) {
    // The inner calls go to the overload that takes Branches; this one adds the choice of search
    // range. A result of two or more from the usual range is returned as it is, because widening
    // could not make the choice unique.
    wide = false;
    const int usual = covering_branch(monotone_branches(f, USUAL_INPUT_LIMIT), low, high, found);
    if (usual != 0 || !(span > USUAL_INPUT_LIMIT)) {
        return usual;
    }
    // The search starts afresh over the whole span and not just the outer part, because a monotone
    // piece may begin inside the usual range and reach its covering value only beyond it.
    const int found_wide = covering_branch(monotone_branches(f, span), low, high, found);
    wide = found_wide != 0;
    return found_wide;
}

// Tracks the largest value and the first place it occurs at.
struct Largest {
    // The flag lets the first candidate in whatever its value. Later ones must be strictly larger,
    // so of equal values the earliest grid point is kept.
    bool any = false;
    double value = 0;
    double t = 0;
    double p = 0;
    void take(double candidate, double at_t, double at_p = 0) {
        if (!any || candidate > value) {
            any = true;
            value = candidate;
            t = at_t;
            p = at_p;
        }
    }
};

// The temperatures (first and last) of a set of grid rows, for a message.
struct RowSpan {
    int count = 0;
    double first = 0;
    double last = 0;
    // Calls must come in grid order for first and last to be the ends. The rows between them need
    // not all belong to the set; count tells how many do.
    void take(double t) {
        if (count++ == 0) {
            first = t;
        }
        last = t;
    }
};

void say_rows(Findings& findings, AccuracyCode code, const RowSpan& rows, const char* what) {
    if (rows.count == 0) {
        return;
    }
    add(findings, AccuracySeverity::error, code, "at %d of the %d temperatures (T = %g to %g) %s",
        rows.count, N, rows.first, rows.last, what);
}

// Where a prescaled input goes over the grid.
struct InputRange {
    // The range starts inverted, so the first number taken sets both ends; that is why take has
    // two separate tests and no else. A range that took nothing stays inverted and passes
    // check_window without a warning.
    double low = INF;
    double high = -INF;
    double low_at = 0; // the output value (T or P) where each is reached
    double high_at = 0;
    void take(double s, double at) {
        if (s < low) {
            low = s;
            low_at = at;
        }
        if (s > high) {
            high = s;
            high_at = at;
        }
    }
};

void check_window(Findings& findings, const InputRange& range, const char* input,
                  const char* output) {
    // NaN inputs have no place and say nothing here; their errors speak.
    if (range.low < NOMINAL_LOW || range.high > NOMINAL_HIGH) {
        // One warning is given per input, and the low end has priority: a range of -0.6 to 1.7 is
        // reported as reaching -0.6, with the place where that occurs.
        const bool low = range.low < NOMINAL_LOW;
        add(findings, AccuracySeverity::warning, AccuracyCode::input_outside_nominal,
            "the prescaled %s input S*%s reaches %.4g at %s = %g, outside the nominal %g to %g",
            output[0] == 'T' ? "temperature" : "pressure", input, low ? range.low : range.high,
            output, low ? range.low_at : range.high_at, NOMINAL_LOW, NOMINAL_HIGH);
    }
}

// Steps 3 to 5 over the rated box.
void judge_grid(const AnalogPolynomials& analog, const ImagePolynomials& digital,
                const AccuracyTolerance& tolerance, AccuracyResult& result, Findings& findings) {
    // The caller must have set the limits, with each maximum above its minimum, and filled both
    // grid vectors with N values. The full scale is a divisor further down.
    AccuracyMap& map = result.map;
    const double full_scale = map.p_max - map.p_min;
    // Both inputs reach |input - offset| < 2^24 counts: |u|, |v| <= |m| 2^24,
    // and never less than the usual inputs.
    const double reach = std::fabs(analog.m) * INPUT_COUNTS;
    // For m = 1e-6 the reach is 16.78 and becomes the span; for m = 1e-7 it is 1.68, so the usual
    // limit of 2 is used. A reach that is infinite or NaN also falls back to the usual limit,
    // which keeps the search interval finite.
    const double span =
        std::isfinite(reach) ? std::max(reach, USUAL_INPUT_LIMIT) : USUAL_INPUT_LIMIT;
    bool wide = false;

    Branch t_branch;
    const int t_branches =
        covering_branch(analog.temperature, span, map.t_min, map.t_max, t_branch, wide);
    if (t_branches == 0) {
        add(findings, AccuracySeverity::error, AccuracyCode::no_temperature_branch,
            "no temperature branch: no monotone piece of the temperature polynomial within "
            "|u| <= %g covers T min %g to T max %g",
            span, map.t_min, map.t_max);
        return;
    }
    // With several covering pieces a temperature has several possible inputs, so there is no
    // single point at which to compare the two polynomials, and the grid is not judged.
    if (t_branches > 1) {
        add(findings, AccuracySeverity::error, AccuracyCode::ambiguous_temperature_branch,
            "ambiguous temperature: %d monotone pieces of the temperature polynomial within "
            "|u| <= %g each cover T min %g to T max %g",
            t_branches, wide ? span : USUAL_INPUT_LIMIT, map.t_min, map.t_max);
        return;
    }

    // The arrays are sized after the early returns, so they are filled only when one temperature
    // branch is known. A row without a single pressure branch keeps envelope 0 and zero pressure
    // errors; those zeros mean not judged, so envelope has to be consulted first.
    map.envelope.assign(N, 0);
    constexpr std::size_t POINTS = static_cast<std::size_t>(N) * N;
    map.pressure_errors.assign(POINTS, 0.0);
    map.pressure_bounds.assign(POINTS, 0.0);
    map.temperature_errors.assign(N, 0.0);
    map.temperature_bounds.assign(N, 0.0);

    Largest e_t;
    Largest b_t;
    Largest e_p;
    Largest b_p;
    InputRange sx;
    InputRange sy;
    RowSpan no_branch;
    RowSpan ambiguous;
    bool ambiguous_wide = false; // some of them only over the whole span
    RowSpan flat_rows;
    double flat_t_slope = INF; // smallest |dT/du| and where
    double flat_t_at = 0;
    double u_first = 0;
    double u_last = 0;
    double flat_p_at_p = 0; // first flat place in pressure

    // This is the guess for the first row. After that each solution is the guess for the next row,
    // which works well because neighbouring grid temperatures have neighbouring inputs on a
    // monotone piece.
    double u = interpolated(t_branch, map.t_min);
    double v_row[N] = {};
    double v_before[N] = {}; // the row before v_row, for a guess along both
    int rows_in_a_row = 0;   // rows solved one after another, up to the last
    bool have_row = false;
    for (int i = 0; i < N; ++i) {
        const double t_target = map.temperatures[i];
        u = solve_on_branch(analog.temperature, t_branch, t_target, u);
        // The division is defined because reference_prescale has replaced a zero m. Adding the
        // offset rounds y, so u is computed again from y below; using the solved u would count
        // that rounding as an error of the image.
        const double y = analog.tf0 + u / analog.m;
        // Both polynomials at the device's input y, as each defines it.
        const double u_at_y = analog.m * (y - analog.tf0);
        const double t_error = image_temperature(digital, y) - evaluate(analog.temperature, u_at_y);
        // Half a unit in each of the four coefficients adds up to this at most. At a prescaled
        // input of 1 the sum is 4, and the bound 4 * 0.5 / 4096, about 0.00049.
        const double t_bound = HALF_UNIT * power_sum(STD_PRESCALE * y);
        map.temperature_errors[i] = t_error;
        map.temperature_bounds[i] = t_bound;
        e_t.take(magnitude(t_error), t_target);
        b_t.take(t_bound, t_target);
        sy.take(STD_PRESCALE * y, t_target);
        const double t_slope = std::fabs(slope(analog.temperature, u));
        if (t_slope < flat_t_slope) {
            flat_t_slope = t_slope;
            flat_t_at = t_target;
        }
        (i == 0 ? u_first : u_last) = u;

        // Pressure at this temperature.
        const Cubic p_in_v = pressure_in_v(analog, u_at_y);
        Branch p_branch;
        bool p_wide = false;
        const int p_branches =
            covering_branch(p_in_v, span, map.p_min, map.p_max, p_branch, p_wide);
        // A wide search counts towards the wide-input warning only when it gave one usable branch.
        // Ambiguous rows are noted separately, as they have their own error, which prints the
        // range searched.
        wide = wide || (p_wide && p_branches == 1);
        ambiguous_wide = ambiguous_wide || (p_wide && p_branches > 1);
        if (p_branches != 1) {
            (p_branches == 0 ? no_branch : ambiguous).take(t_target);
            // Both are reset so that the next good row does not take its guesses from a row on the
            // other side of the gap. The arrays still hold those old values, and only these two
            // variables keep them from being used.
            have_row = false;
            rows_in_a_row = 0;
            continue;
        }
        map.envelope[i] = 1;
        // The temperature input is fixed along a row, so the image's cubic and the temperature
        // part of the bound are worked out once and used for all N pressures.
        const Cubic pd_in_x = image_pressure_in_x(digital, y);
        const double y_sum = power_sum(STD_PRESCALE * y);
        // Without a previous row, this starts the search at the lowest pressure, and each later
        // point starts from the solution before it.
        double v = interpolated(p_branch, map.p_min);
        double flat_p_slope = INF;
        double flat_p_place = 0;
        for (int j = 0; j < N; ++j) {
            const double p_target = map.pressures[j];
            // The pressure input moves smoothly with temperature: two rows
            // before give a guess that Newton's method finishes in a step.
            const double guess = rows_in_a_row >= 2 ? 2.0 * v_row[j] - v_before[j]
                                 : have_row         ? v_row[j]
                                                    : v;
            v = solve_on_branch(p_in_v, p_branch, p_target, guess);
            // The old value has to move to v_before before v_row is overwritten, or the next row
            // loses its extrapolation. With 0.40 two rows back and 0.43 in the last row, the next
            // guess is 0.46.
            v_before[j] = v_row[j];
            v_row[j] = v;
            const double x = analog.pf0 + v / analog.m;
            const double v_at_x = analog.m * (x - analog.pf0);
            const double p_error = evaluate(pd_in_x, STD_PRESCALE * x) - evaluate(p_in_v, v_at_x);
            // The sum of |sx|^a |sy|^b over all 16 terms is the product of the two power sums.
            // With both prescaled inputs at 1 this is 4 * 4 * 0.5 / 4096, about 0.00195.
            const double p_bound = HALF_UNIT * power_sum(STD_PRESCALE * x) * y_sum;
            map.pressure_errors[i * N + j] = p_error;
            map.pressure_bounds[i * N + j] = p_bound;
            e_p.take(magnitude(p_error), t_target, p_target);
            b_p.take(p_bound, t_target, p_target);
            sx.take(STD_PRESCALE * x, p_target);
            const double p_slope = std::fabs(slope(p_in_v, v));
            if (p_slope < flat_p_slope) {
                flat_p_slope = p_slope;
                flat_p_place = p_target;
            }
        }
        have_row = true;
        ++rows_in_a_row;
        // The branch is monotone, so the first and last solutions bound the whole row. With a full
        // scale of 100 over a v_span of 2 the mean slope is 50, and a slope under 5 counts as
        // flat. The test for a positive span comes first and guards the division.
        const double v_span = std::fabs(v_row[N - 1] - v_row[0]);
        if (v_span > 0.0 && flat_p_slope < FLAT_SHARE * full_scale / v_span) {
            if (flat_rows.count == 0) {
                flat_p_at_p = flat_p_place;
            }
            flat_rows.take(t_target);
        }
    }

    result.has_temperature_error = true;
    result.temperature_error = e_t.value;
    result.temperature_error_temperature = e_t.t;
    result.temperature_bound = b_t.value;
    // Nothing was taken if every row lacked a single pressure branch. The pressure results then
    // stay unset, while the temperature results above are still valid.
    if (e_p.any) {
        result.has_pressure_error = true;
        result.pressure_error = e_p.value;
        result.pressure_error_percent_fs = 100.0 * e_p.value / full_scale;
        result.pressure_error_temperature = e_p.t;
        result.pressure_error_pressure = e_p.p;
        result.pressure_bound = b_p.value;
        result.pressure_bound_percent_fs = 100.0 * b_p.value / full_scale;
    }

    char within[64];
    std::snprintf(within, sizeof within, "within |v| <= %g", span);
    say_rows(findings, AccuracyCode::no_pressure_branch, no_branch,
             (std::string("no monotone piece of the pressure polynomial ") + within +
              " covers P min to P max")
                 .c_str());
    // The buffer can be used again because the first message was already copied into a string.
    // Missing branches were sought over the whole span, but ambiguous ones may have been found
    // within the usual limit; if some row needed the wider search, the wider limit is printed for
    // all.
    std::snprintf(within, sizeof within, "within |v| <= %g",
                  ambiguous_wide ? span : USUAL_INPUT_LIMIT);
    say_rows(findings, AccuracyCode::no_pressure_branch, ambiguous,
             (std::string("more than one monotone piece of the pressure polynomial ") + within +
              " covers P min to P max")
                 .c_str());
    // Written as a negated <= so that a NaN on either side counts as exceeding the tolerance,
    // where a plain > would let it through.
    if (result.has_pressure_error &&
        !(result.pressure_error_percent_fs <= tolerance.pressure_percent_fs)) {
        add(findings, AccuracySeverity::error, AccuracyCode::pressure_error,
            "pressure error %.3g %% FS (%.3g units) at T = %g, P = %g exceeds the tolerance of %g "
            "%% FS",
            result.pressure_error_percent_fs, result.pressure_error,
            result.pressure_error_temperature, result.pressure_error_pressure,
            tolerance.pressure_percent_fs);
    }
    if (!(result.temperature_error <= tolerance.temperature)) {
        add(findings, AccuracySeverity::error, AccuracyCode::temperature_error,
            "temperature error %.3g at T = %g exceeds the tolerance of %g",
            result.temperature_error, result.temperature_error_temperature, tolerance.temperature);
    }

    // This looks at the worst case that rounding allows and not at the error measured, so it can
    // warn about a calibration whose measured error is well within the tolerance.
    if (result.has_pressure_error &&
        result.pressure_bound_percent_fs > tolerance.pressure_percent_fs) {
        add(findings, AccuracySeverity::warning, AccuracyCode::rounding_bound,
            "the pressure rounding bound %.3g %% FS exceeds the tolerance of %g %% FS: a pass "
            "rests on how the coefficients happened to round",
            result.pressure_bound_percent_fs, tolerance.pressure_percent_fs);
    }
    if (result.temperature_bound > tolerance.temperature) {
        add(findings, AccuracySeverity::warning, AccuracyCode::rounding_bound,
            "the temperature rounding bound %.3g exceeds the tolerance of %g: a pass rests on how "
            "the coefficients happened to round",
            result.temperature_bound, tolerance.temperature);
    }
    check_window(findings, sx, "x", "P");
    check_window(findings, sy, "y", "T");
    if (wide) {
        // The literal is split because a hex escape takes in every hex digit that follows: joined,
        // the 2 would become part of the escape for the second byte of the plus-minus sign. The 2
        // itself is USUAL_INPUT_LIMIT written out, so the two must change together.
        add(findings, AccuracySeverity::warning, AccuracyCode::wide_input,
            "the rated range needs inputs beyond \xC2\xB1"
            "2/M counts of the offset");
    }

    // The mean is divided out before the span is tested, but the test below comes first in its
    // condition, so a mean over a zero span is not used. A range of 100 degrees over a u_span of 2
    // has mean slope 50 and warns below 5.
    const double u_span = std::fabs(u_last - u_first);
    const double t_mean = (map.t_max - map.t_min) / u_span;
    if (u_span > 0.0 && flat_t_slope < FLAT_SHARE * t_mean) {
        add(findings, AccuracySeverity::warning, AccuracyCode::near_turning_point,
            "the temperature polynomial is nearly flat at T = %g: its slope %.3g is under a tenth "
            "of the mean slope %.3g over the rated range",
            flat_t_at, flat_t_slope, t_mean);
    }
    if (flat_rows.count > 0) {
        add(findings, AccuracySeverity::warning, AccuracyCode::near_turning_point,
            "the pressure polynomial is nearly flat at %d of the %d temperatures (T = %g to %g), "
            "first at P = %g: its slope is under a tenth of the mean slope over the rated range",
            flat_rows.count, N, flat_rows.first, flat_rows.last, flat_p_at_p);
    }
}

} // namespace

// Writes the last three of the field's bytes as six upper-case hex digits, leaving out the first
// byte. Bytes 00 01 2A FF give 012AFF.
std::string image_serial_number(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    const std::uint8_t* serial = image + offsetof(DigitalCoeffs, serial_number);
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X", serial[1], serial[2], serial[3]);
    return text;
}

// The last point returns high itself, because the formula could round to just past it and the
// target would then lie outside the branch that was chosen to cover [low, high]. On 11 points from
// 0 to 100, i = 3 would give 30.
double accuracy_grid_value(double low, double high, int i) {
    return i == N - 1 ? high : low + (high - low) * i / (N - 1);
}

// Replaces only zero. Negative and very small prescales come back unchanged, as reference_prescale
// judges them as the file states them.
double judged_prescale(double m) {
    return m == 0.0 ? STD_PRESCALE : m;
}

// Saturation and prescale are checked before the rated box, so their findings are reported even
// when the box is empty and no grid is judged. In that case the grid vectors get no values and the
// error fields are not set.
AccuracyResult judge_accuracy(const AnalogCoeffs& as_read,
                              const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                              const AccuracyTolerance& tolerance) {
    AccuracyResult result;
    result.tolerance = tolerance;
    name_unit(image, result);
    Findings findings;

    check_saturation(as_read, findings);
    const double m = reference_prescale(as_read.m, findings);

    // Step 2: the rated box.
    AccuracyMap& map = result.map;
    map.t_min = as_read.t_min;
    map.t_max = as_read.t_max;
    map.p_min = as_read.p_min;
    map.p_max = as_read.p_max;
    // Both ranges are tested before either result is acted on, so a record with both at fault gets
    // both messages.
    const bool full_scale = map.p_max > map.p_min;
    const bool temperature_range = map.t_max > map.t_min;
    if (!full_scale) {
        add(findings, AccuracySeverity::error, AccuracyCode::no_full_scale,
            "no full scale: P max %g is not above P min %g", map.p_max, map.p_min);
    }
    if (!temperature_range) {
        add(findings, AccuracySeverity::error, AccuracyCode::no_temperature_range,
            "no temperature range: T max %g is not above T min %g", map.t_max, map.t_min);
    }
    if (full_scale && temperature_range) {
        for (int i = 0; i < N; ++i) {
            map.temperatures.push_back(accuracy_grid_value(map.t_min, map.t_max, i));
            map.pressures.push_back(accuracy_grid_value(map.p_min, map.p_max, i));
        }
        judge_grid(analog_polynomials(as_read, m), image_polynomials(image), tolerance, result,
                   findings);
    }

    // The order matters here: the verdict is read while problems holds errors alone. Appending the
    // warnings first would turn a result that has only warnings into an error.
    result.problems = std::move(findings.errors);
    result.verdict = result.problems.empty() ? AccuracyVerdict::pass : AccuracyVerdict::error;
    if (!findings.warnings.empty() && result.problems.empty()) {
        result.verdict = AccuracyVerdict::warning;
    }
    result.problems.insert(result.problems.end(), findings.warnings.begin(),
                           findings.warnings.end());
    return result;
}

// An error and a value outside the enumeration share the last return. The switch has no default,
// which lets a compiler warn when a new enumerator is not handled.
const char* accuracy_verdict_name(AccuracyVerdict verdict) {
    switch (verdict) {
    case AccuracyVerdict::pass:
        return "pass";
    case AccuracyVerdict::warning:
        return "warning";
    case AccuracyVerdict::error:
        break;
    }
    return "error";
}

const char* accuracy_severity_name(AccuracySeverity severity) {
    return severity == AccuracySeverity::warning ? "warning" : "error";
}

// wide_input leaves the switch and shares its name with any value outside the enumeration, so a
// new code needs its own case or it will be reported as wide_input.
const char* accuracy_code_name(AccuracyCode code) {
    switch (code) {
    case AccuracyCode::saturated_coefficient:
        return "saturated_coefficient";
    case AccuracyCode::prescale_replaced:
        return "prescale_replaced";
    case AccuracyCode::negative_prescale:
        return "negative_prescale";
    case AccuracyCode::no_full_scale:
        return "no_full_scale";
    case AccuracyCode::no_temperature_range:
        return "no_temperature_range";
    case AccuracyCode::no_temperature_branch:
        return "no_temperature_branch";
    case AccuracyCode::ambiguous_temperature_branch:
        return "ambiguous_temperature_branch";
    case AccuracyCode::no_pressure_branch:
        return "no_pressure_branch";
    case AccuracyCode::pressure_error:
        return "pressure_error";
    case AccuracyCode::temperature_error:
        return "temperature_error";
    case AccuracyCode::rounding_bound:
        return "rounding_bound";
    case AccuracyCode::input_outside_nominal:
        return "input_outside_nominal";
    case AccuracyCode::near_turning_point:
        return "near_turning_point";
    case AccuracyCode::wide_input:
        break;
    }
    return "wide_input";
}

// Compares with the names that accuracy_mode_name gives, so the accepted words and the printed
// ones cannot differ. The match is exact, case included, and mode is left alone when nothing
// matches. A new mode has to be added to this list as well.
bool parse_accuracy_mode(const char* text, AccuracyMode& mode) {
    for (const AccuracyMode candidate :
         {AccuracyMode::enforce, AccuracyMode::report, AccuracyMode::off}) {
        if (std::strcmp(text, accuracy_mode_name(candidate)) == 0) {
            mode = candidate;
            return true;
        }
    }
    return false;
}

const char* accuracy_mode_name(AccuracyMode mode) {
    switch (mode) {
    case AccuracyMode::enforce:
        return "enforce";
    case AccuracyMode::report:
        return "report";
    case AccuracyMode::off:
        return "off";
    }
    return "";
}

// from_chars ignores the locale and accepts neither leading spaces nor a plus sign. 0.05 and 5e-2
// are accepted; an empty text, 0.05x, 0, -1, inf and nan are refused. value is written only on
// success, so a caller's default survives a refusal.
bool parse_tolerance(const char* text, double& value) {
    const char* end = text + std::strlen(text);
    double parsed = 0;
    const auto [stop, error] = std::from_chars(text, end, parsed, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(parsed) || !(parsed > 0.0)) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace morbelt
