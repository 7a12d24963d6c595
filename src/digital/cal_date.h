#pragma once

#include <cstdint>
#include <string>

namespace morbelt {

// A packed calibration date 0xYYYYMMDD taken apart.
struct CalDate {
    bool valid = false; // the digits form a date of the Gregorian calendar
    int year = 0;
    int month = 0;
    int day = 0;
    std::string text;   // "15 Mar 2015" when valid
    std::string reason; // why not, when not valid
};

// Valid when all eight hexadecimal digits are decimal and give a year from
// 0001 to 9999, a month from 01 to 12 and a day of that month (29 February only
// in a leap year).
CalDate decode_cal_date(std::uint32_t packed);

// "Jan" to "Dec" for months 1 to 12, as a valid CalDate's text names them.
const char* month_abbreviation(int month);

} // namespace morbelt
