#pragma once

#include <string>
#include <vector>

#include "analog/analog_coeffs.h"

namespace morbelt {

// How a transducer's calibration changed between two conversions of its
// serial number.
struct CalibrationDrift {
    // The largest |P_before - P_after| over the grid, in % of the compared
    // box's full scale, and the largest |T_before - T_after|, both read at the
    // same inputs: those at which the later calibration gives the grid's
    // temperatures and pressures. Absent where no grid point could be solved.
    bool has_pressure = false;
    double pressure_percent_fs = 0;
    bool has_temperature = false;
    double temperature = 0;
    // The fields that differ, by name: "serial_number", "part_number",
    // "calibration_date", "pressure_range", "temperature_range", "m", "tf0",
    // "pf0", "tc0".."tc3", "pc00".."pc33" (pressure power, then temperature
    // power), "p_span", "t_span".
    std::vector<std::string> changed_fields;
};

// The calibration that the bytes of NAME.CRF and NAME.CRT give, read as morbelt
// reads them; false when they do not give one.
bool read_calibration(const std::string& crf, const std::string& crt, AnalogCoeffs& calibration);

// The drift from before to after, on the accuracy judgement's grid over
// after's rated box, or over the intersection of both boxes where the ranges
// differ (no figures when they do not meet).
CalibrationDrift calibration_drift(const AnalogCoeffs& before, const AnalogCoeffs& after);

} // namespace morbelt
