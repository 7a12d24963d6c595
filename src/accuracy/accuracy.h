#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"

namespace morbelt {

// Temperatures and pressures of the grid over the rated range, ends included.
inline constexpr int ACCURACY_GRID = 41;

// The i-th of the ACCURACY_GRID values from low to high, both ends exact.
double accuracy_grid_value(double low, double high, int i);

// The prescale that a calibration's polynomials are judged with: its own, or
// the standard one that the image uses where the file states none (0).
double judged_prescale(double m);

// How far the image may depart from the calibration.
struct AccuracyTolerance {
    double pressure_percent_fs = 0.01; // % of full scale
    double temperature = 0.01;         // output units
};

enum class AccuracyVerdict { pass, warning, error };
enum class AccuracySeverity { warning, error };

// What can be wrong; each has a stable name (accuracy_code_name) that
// programs may rely on.
enum class AccuracyCode {
    saturated_coefficient,
    prescale_replaced,
    negative_prescale,
    no_full_scale,
    no_temperature_range,
    no_temperature_branch,
    ambiguous_temperature_branch,
    no_pressure_branch,
    pressure_error,
    temperature_error,
    rounding_bound,
    input_outside_nominal,
    near_turning_point,
    wide_input,
};

struct AccuracyProblem {
    AccuracySeverity severity = AccuracySeverity::error;
    AccuracyCode code = AccuracyCode::saturated_coefficient;
    std::string message; // one sentence, UTF-8
};

// The signed errors over the grid, for a picture of them. Empty vectors where
// the figure could not be computed.
struct AccuracyMap {
    // The rated box.
    double t_min = 0;
    double t_max = 0;
    double p_min = 0;
    double p_max = 0;
    std::vector<double> temperatures; // ACCURACY_GRID values, t_min first
    std::vector<double> pressures;    // ACCURACY_GRID values, p_min first
    // Per temperature: 1 when its pressures were solved (it has an envelope).
    std::vector<std::uint8_t> envelope;
    // P_d - P and the rounding bound at temperature i, pressure j, at
    // [i * ACCURACY_GRID + j]; 0 where the temperature has no envelope.
    std::vector<double> pressure_errors;
    std::vector<double> pressure_bounds;
    // T_d - T and the rounding bound at each temperature.
    std::vector<double> temperature_errors;
    std::vector<double> temperature_bounds;
};

// The judgement of one image against the calibration it was made from.
struct AccuracyResult {
    AccuracyVerdict verdict = AccuracyVerdict::pass;
    AccuracyTolerance tolerance;
    int grid = ACCURACY_GRID;

    // E_P over the grid points solved, and where it occurs; B_P, the largest
    // rounding bound there. Absent when no point could be solved.
    bool has_pressure_error = false;
    double pressure_error = 0; // output units; +inf when not a finite number
    double pressure_error_percent_fs = 0;
    double pressure_error_temperature = 0;
    double pressure_error_pressure = 0;
    double pressure_bound = 0;
    double pressure_bound_percent_fs = 0;

    // E_T over the grid temperatures, where it occurs, and B_T. Absent without
    // one temperature branch.
    bool has_temperature_error = false;
    double temperature_error = 0; // +inf when not a finite number
    double temperature_error_temperature = 0;
    double temperature_bound = 0;

    // Errors first, in the order of the rule, then warnings.
    std::vector<AccuracyProblem> problems;

    // The unit, as the image names it: the 24-bit serial value in hexadecimal
    // and the part number's bytes up to the first zero byte.
    std::string serial_number;
    std::string part_number;

    AccuracyMap map;
};

// Judges image (as written, most significant byte first) against as_read, the
// calibration as both readers left it: before the conversion replaced a
// prescale below the minimum. The polynomials are searched for their branches
// over every input a 24-bit converter can give, |input - offset| < 2^24
// counts. Always completes, whatever the values (NaN and
// infinities included).
AccuracyResult judge_accuracy(const AnalogCoeffs& as_read,
                              const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                              const AccuracyTolerance& tolerance);

// The serial number as AccuracyResult names it ("20A517") from an image as
// written.
std::string image_serial_number(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

// "pass", "warning", "error".
const char* accuracy_verdict_name(AccuracyVerdict verdict);
// "warning", "error".
const char* accuracy_severity_name(AccuracySeverity severity);
// The stable code, e.g. "saturated_coefficient".
const char* accuracy_code_name(AccuracyCode code);

// What a program does with the judgement: an error fails the unit or file
// (enforce), everything is shown but nothing fails (report), or no judgement
// is made (off).
enum class AccuracyMode { enforce, report, off };

// "enforce", "report" or "off" into mode; false for any other text.
bool parse_accuracy_mode(const char* text, AccuracyMode& mode);
const char* accuracy_mode_name(AccuracyMode mode);

// True when text is a positive finite number written whole, e.g. "0.01"; the
// test of a tolerance given on a command line.
bool parse_tolerance(const char* text, double& value);

} // namespace morbelt
