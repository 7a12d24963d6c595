#pragma once

#include <cstdint>

namespace morbelt {

// The analog calibration of one transducer, as read from NAME.CRF and NAME.CRT.
// The character fields keep their fixed sizes: readers clear all of them before
// storing a word, and later stages rely on the zero fill.
struct AnalogCoeffs {
    char serial_text[32]; // CRF line 1 as read, line feed included
    double m;             // prescale, common to pressure and temperature
    double tf0;           // temperature offset
    double pf0;           // pressure offset
    double tc[4];         // temperature coefficients
    double pc[4][4];      // pressure coefficients, pc[i][j]: i pressure power, j temperature power
    double p_span;
    double t_span;
    std::int16_t p_min;
    std::int16_t p_max;
    std::int16_t t_min;
    std::int16_t t_max;
    char cal_date_text[31]; // CRF line 34 as read, line feed included
    char xducer_type[31];   // first word of CRF line 35
};

// Result of a reader: 0, the number of a failing line (1 to 99), or one of the
// codes below.
using ReadStatus = std::int32_t;

inline constexpr ReadStatus READ_OK = 0;
inline constexpr ReadStatus READ_OPEN_FAILED = 100;
inline constexpr ReadStatus READ_TOO_FEW_LINES = 101;
inline constexpr ReadStatus READ_TOO_MANY_LINES = 102;

// Size handed to one line read, terminator included.
inline constexpr int LINE_READ_SIZE = 30;

// Largest difference allowed between a repeated real value and the one stored.
inline constexpr double MATCH_TOLERANCE = 1e-25;

} // namespace morbelt
