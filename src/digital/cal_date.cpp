/*
 * Takes a packed date apart in stages and stops at the first one that fails: the zero word, then
 * the digits, then year, month and day. The order matters, because the day check and the month
 * names index their tables by month - 1 and so need a month already known to be 1 to 12.
 */
#include "digital/cal_date.h"

#include <cstdio>

namespace morbelt {

namespace {

const char* const MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Needs month in 1 to 12. Century years are leap only when divisible by 400: 2000 is, 1900 is not.
int days_in_month(int year, int month) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

} // namespace

CalDate decode_cal_date(std::uint32_t packed) {
    CalDate date;
    char text[64];
    if (packed == 0) {
        // What morbelt writes when the date line's month word is not recognised.
        date.reason = "all digits zero: the date line's month was not recognised";
        return date;
    }
    // Goes from the leftmost digit, so 0x2015A3B1 is reported for its A, not its B.
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (packed >> shift) & 0xF;
        if (digit > 9) {
            std::snprintf(text, sizeof text, "digit %X is not decimal", digit);
            date.reason = text;
            return date;
        }
    }
    // shift is the position of the field's lowest digit: for 0x20150315, decimal(16, 4) builds 2,
    // 20, 201, 2015.
    auto decimal = [&](int shift, int digits) {
        int value = 0;
        for (int i = digits - 1; i >= 0; --i) {
            value = value * 10 + static_cast<int>((packed >> (shift + 4 * i)) & 0xF);
        }
        return value;
    };
    date.year = decimal(16, 4);
    date.month = decimal(8, 2);
    date.day = decimal(0, 2);
    if (date.year == 0) {
        date.reason = "there is no year 0000";
    } else if (date.month < 1 || date.month > 12) {
        std::snprintf(text, sizeof text, "there is no month %02d", date.month);
        date.reason = text;
    } else if (date.day < 1 || date.day > days_in_month(date.year, date.month)) {
        std::snprintf(text, sizeof text, "%s %04d has no day %02d", MONTH_NAMES[date.month - 1],
                      date.year, date.day);
        date.reason = text;
    } else {
        std::snprintf(text, sizeof text, "%d %s %04d", date.day, MONTH_NAMES[date.month - 1],
                      date.year);
        date.text = text;
        date.valid = true;
    }
    return date;
}

const char* month_abbreviation(int month) {
    return MONTH_NAMES[month - 1];
}

} // namespace morbelt
