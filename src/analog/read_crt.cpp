#include "analog/read_crt.h"

#include <cstring>

#include "analog/line_rules.h"
#include "analog/line_values.h"

namespace morbelt {

namespace {

// Lines 12 to 15 hold TC[0] to TC[3].
bool store_tc(const char* line, int number, AnalogCoeffs& r) {
    r.tc[number - 12] = parse_real(line);
    return true;
}

// One step per line of the file, in file order. Every value the CRF also gives
// is compared with what the CRF stored, never stored again.
constexpr LineStep crt_steps[CRT_LINES] = {
    // 1: serial number, as read
    [](const char* line, int, AnalogCoeffs& r) { return std::strcmp(line, r.serial_text) == 0; },
    ignore_line,
    ignore_line,
    ignore_line,
    ignore_line, // 2 to 5
    // 6 and 7: prescale and temperature offset
    [](const char* line, int, AnalogCoeffs& r) { return same_real(r.m, line); },
    [](const char* line, int, AnalogCoeffs& r) { return same_real(r.tf0, line); },
    ignore_line,
    ignore_line, // 8 and 9
    // 10 and 11: prescale again and pressure offset
    [](const char* line, int, AnalogCoeffs& r) { return same_real(r.m, line); },
    [](const char* line, int, AnalogCoeffs& r) { return same_real(r.pf0, line); },
    // 12 to 15: temperature coefficients
    store_tc,
    store_tc,
    store_tc,
    store_tc,
    // 16: temperature span
    [](const char* line, int, AnalogCoeffs& r) {
        r.t_span = parse_real(line);
        return true;
    },
    // 17: must read as zero
    [](const char* line, int, AnalogCoeffs&) { return is_zero_line(line); },
    // 18 to 21: range limits against the stored 16-bit values
    [](const char* line, int, AnalogCoeffs& r) { return same_integer(r.t_min, line); },
    [](const char* line, int, AnalogCoeffs& r) { return same_integer(r.t_max, line); },
    [](const char* line, int, AnalogCoeffs& r) { return same_integer(r.p_min, line); },
    [](const char* line, int, AnalogCoeffs& r) { return same_integer(r.p_max, line); },
    // 22: calibration date, as read
    [](const char* line, int, AnalogCoeffs& r) { return std::strcmp(line, r.cal_date_text) == 0; },
    // 23: transducer type, first words compared
    [](const char* line, int, AnalogCoeffs& r) { return same_word(r.xducer_type, line); },
};

} // namespace

ReadStatus read_crt(const char* path, AnalogCoeffs& record) {
    return read_file(path, record, crt_steps, CRT_LINES);
}

ReadStatus read_crt_lines(TextIn& in, AnalogCoeffs& record) {
    return read_lines(in, record, crt_steps, CRT_LINES);
}

} // namespace morbelt
