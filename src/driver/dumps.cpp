/*
 * Prints the analog record and the digital image as labelled text through a printf-like function
 * that the caller supplies. The two log functions supply log_printf, and do so only while the log
 * is open. Numbers are printed as they stand in memory, so the image has to be dumped while its
 * fields are still in host order, before to_big_endian converts them.
 */
#include "driver/dumps.h"

#include <cstring>

#include "platform/log_file.h"

namespace morbelt {

void dump_analog_coeffs(const AnalogCoeffs& a, DumpPrintf out) {
    out("--------- Analog Coeffs Extracted: ----------\n");
    // The two texts carry their own line ends, as read.
    out("Serial Number = %s", a.serial_text);
    out("P/T Prescale M = %g\n", a.m);
    out("P Offset PF0 = %g\n", a.pf0);
    out("T Offset TF0 = %g\n", a.tf0);
    // The row is the power of the pressure input and the column that of the temperature input, the
    // order digital_quotients uses. PC[1,2] here therefore belongs with PC[6] of the digital dump,
    // since 4 * 1 + 2 = 6.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Twelve significant digits, where a plain %g would stop at six.
            out("P Coeff PC[%d,%d] = %.12g\n", i, j, a.pc[i][j]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        out("T Coeff TC[%d] = %.12g\n", i, a.tc[i]);
    }
    out("P Span = %.12g\n", a.p_span);
    out("T Span = %.12g\n", a.t_span);
    out("T min = %d\n", a.t_min);
    out("T max = %d\n", a.t_max);
    out("P min = %d\n", a.p_min);
    out("P max = %d\n", a.p_max);
    out("Calibration Date = %s", a.cal_date_text);
    // Unlike the serial and date texts, this one is given its line end here.
    out("Xducer Type = %s\n", a.xducer_type);
    out("---------------------------------------------\n");
}

void dump_digital_coeffs(const DigitalCoeffs& d, DumpPrintf out) {
    // The part number has no terminator when it has eight characters.
    char part_number[sizeof d.part_number + 1] = {};
    // Copies all eight bytes and leaves the ninth at zero, so a full-length part number still
    // ends; a shorter one ends at its own first zero byte.
    std::memcpy(part_number, d.part_number, sizeof d.part_number);

    out("--------- Digital Coeffs Generated: ---------\n");
    out("File Type = %04X\n", static_cast<unsigned>(d.file_type[0]));
    out("File Type = %04X\n", static_cast<unsigned>(d.file_type[1]));
    // The cast makes the argument match %lX whichever type the platform uses for 32-bit integers.
    out("Serial Number = %08lX\n", static_cast<unsigned long>(d.serial_number));
    out("Part Number = %s\n", part_number);
    out("Calibration Date = %08lX\n", static_cast<unsigned long>(d.cal_date));
    out("Pmin = %02X\n", static_cast<unsigned>(d.p_min));
    out("Pmax = %02X\n", static_cast<unsigned>(d.p_max));
    out("Tmin = %02X\n", static_cast<unsigned>(d.t_min));
    out("Tmax = %02X\n", static_cast<unsigned>(d.t_max));
    out("PCal Type = %02X\n", static_cast<unsigned>(d.pcal_type));
    out("PCal Prescale = %02X\n", static_cast<unsigned>(d.pcal_prescale));
    out("PCal NP = %02X\n", static_cast<unsigned>(d.pcal_np));
    out("PCal NT = %02X\n", static_cast<unsigned>(d.pcal_nt));
    out("PCal Scale Std = %g\n", static_cast<double>(d.pcal_scale_std));
    out("PCal Scale Alt = %g\n", static_cast<double>(d.pcal_scale_alt));
    out("PCal Offset Alt = %08lX\n", static_cast<unsigned long>(d.pcal_offset_alt));
    // Prints the whole array, though the computation fills only the first 16 entries. A value of
    // -2147483648 marks a coefficient that did not fit in 32 bits or was not a number.
    for (int i = 0; i < 25; ++i) {
        out("P Coeff PC[%d] = %ld\n", i, static_cast<long>(d.pc[i]));
    }
    out("TCal Type = %02X\n", static_cast<unsigned>(d.tcal_type));
    out("TCal Prescale = %02X\n", static_cast<unsigned>(d.tcal_prescale));
    out("TCal NP = %02X\n", static_cast<unsigned>(d.tcal_np));
    out("TCal NT = %02X\n", static_cast<unsigned>(d.tcal_nt));
    out("TCal Scale Std = %g\n", static_cast<double>(d.tcal_scale_std));
    out("TCal Scale Alt = %g\n", static_cast<double>(d.tcal_scale_alt));
    out("TCal Offset Alt = %08lX\n", static_cast<unsigned long>(d.tcal_offset_alt));
    // Here only the first four entries are computed.
    for (int i = 0; i < 24; ++i) {
        out("T Coeff TC[%d] = %ld\n", i, static_cast<long>(d.tc[i]));
    }
    // Three calls build one line, and only the last ends it: FF, 00, 00 come out as FF0000.
    out("End of File = %02X", static_cast<unsigned>(d.end_of_file[0]));
    out("%02X", static_cast<unsigned>(d.end_of_file[1]));
    out("%02X\n", static_cast<unsigned>(d.end_of_file[2]));
    out("Checksum = %02X\n", static_cast<unsigned>(d.checksum));
    out("---------------------------------------------\n");
}

void log_analog_coeffs(const AnalogCoeffs& analog) {
    if (log_is_open()) {
        dump_analog_coeffs(analog, log_printf);
    }
}

void log_digital_coeffs(const DigitalCoeffs& image) {
    if (log_is_open()) {
        dump_digital_coeffs(image, log_printf);
    }
}

} // namespace morbelt
