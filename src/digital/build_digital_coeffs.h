#pragma once

#include <cstdint>

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"

namespace morbelt {

// Writes all 256 bytes of image from a record that both readers filled, checksum
// last. Returns 0. Logs its progress through log_file.
int build_digital_coeffs(AnalogCoeffs& analog, DigitalCoeffs& image);

// The three items of a date line as "%2d %3s %4d" reads them, each zero (or
// empty) where the scan cannot read it, and the month that the month word
// gives: 1 to 12, or 0 when it is not recognised.
struct CalDateItems {
    int day = 0;
    char month_word[4] = {};
    int year = 0;
    int month = 0;
};
CalDateItems scan_cal_date(const char* text);

// Packs a date line such as "15 Mar 2015\n" into 0x20150315; 0 when the month
// word is not recognised.
std::uint32_t encode_cal_date(const char* text);

// The 24-bit serial value of a serial line as "%6X" reads it, with the top
// byte forced to 0x0D.
std::uint32_t encode_serial_number(const char* text);

} // namespace morbelt
