#include "analog/read_crf.h"

#include "analog/line_rules.h"
#include "analog/line_values.h"

namespace morbelt {

namespace {

// Lines 12 to 27 hold PC[0][0], PC[0][1], ... PC[3][3].
bool store_pc(const char* line, int number, AnalogCoeffs& r) {
    const int k = number - 12;
    r.pc[k / 4][k % 4] = parse_real(line);
    return true;
}

// One step per line of the file, in file order.
constexpr LineStep crf_steps[CRF_LINES] = {
    // 1: serial number
    [](const char* line, int, AnalogCoeffs& r) {
        copy_line(r.serial_text, line);
        return true;
    },
    ignore_line,
    ignore_line,
    ignore_line,
    ignore_line, // 2 to 5
    // 6: prescale
    [](const char* line, int, AnalogCoeffs& r) {
        r.m = parse_real(line);
        return true;
    },
    // 7: temperature offset
    [](const char* line, int, AnalogCoeffs& r) {
        r.tf0 = parse_real(line);
        return true;
    },
    ignore_line,
    ignore_line, // 8 and 9
    // 10: prescale again, as line 6 gave it
    [](const char* line, int, AnalogCoeffs& r) { return same_real(r.m, line); },
    // 11: pressure offset
    [](const char* line, int, AnalogCoeffs& r) {
        r.pf0 = parse_real(line);
        return true;
    },
    // 12 to 27: pressure coefficients, row by row
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    store_pc,
    // 28: pressure span
    [](const char* line, int, AnalogCoeffs& r) {
        r.p_span = parse_real(line);
        return true;
    },
    // 29: must read as zero
    [](const char* line, int, AnalogCoeffs&) { return is_zero_line(line); },
    // 30 to 33: range limits, kept as their low 16 bits
    [](const char* line, int, AnalogCoeffs& r) {
        r.t_min = static_cast<std::int16_t>(parse_int(line));
        return true;
    },
    [](const char* line, int, AnalogCoeffs& r) {
        r.t_max = static_cast<std::int16_t>(parse_int(line));
        return true;
    },
    [](const char* line, int, AnalogCoeffs& r) {
        r.p_min = static_cast<std::int16_t>(parse_int(line));
        return true;
    },
    [](const char* line, int, AnalogCoeffs& r) {
        r.p_max = static_cast<std::int16_t>(parse_int(line));
        return true;
    },
    // 34: calibration date
    [](const char* line, int, AnalogCoeffs& r) {
        copy_line(r.cal_date_text, line);
        return true;
    },
    // 35: transducer type
    [](const char* line, int, AnalogCoeffs& r) {
        take_word(line, r.xducer_type);
        return true;
    },
};

} // namespace

ReadStatus read_crf(const char* path, AnalogCoeffs& record) {
    return read_file(path, record, crf_steps, CRF_LINES);
}

ReadStatus read_crf_lines(TextIn& in, AnalogCoeffs& record) {
    return read_lines(in, record, crf_steps, CRF_LINES);
}

} // namespace morbelt
