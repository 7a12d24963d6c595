/*
 * Shared helpers for the digital image tests: a ready-made record, byte views of an image with
 * checks on them, and a capture of the log. Tests change a copy of sample_record() through
 * set_text or by assignment, run the code under test, and compare the result through bytes_of.
 * LogCapture works through the global log_file, so only one may exist at a time.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"
#include "platform/log_file.h"

namespace morbelt::test {

using ImageBytes = std::array<std::uint8_t, DIGITAL_IMAGE_SIZE>;

inline ImageBytes bytes_of(const DigitalCoeffs& image) {
    ImageBytes bytes;
    std::memcpy(bytes.data(), &image, bytes.size());
    return bytes;
}

// The image bytes from offset on are the expected ones.
inline void expect_bytes(const ImageBytes& bytes, std::size_t offset,
                         std::initializer_list<std::uint8_t> expected) {
    std::size_t i = offset;
    for (std::uint8_t b : expected) {
        EXPECT_EQ(bytes[i], b) << "byte " << i;
        ++i;
    }
}

inline unsigned byte_sum(const ImageBytes& bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes) {
        sum += b;
    }
    // The sum modulo 256, as an 8-bit checksum sees it; 0 means that the checksum byte balances
    // the rest.
    return sum % 256;
}

// Clears the whole field first so that no old text remains behind a shorter one. Copying at most N
// - 1 characters keeps the last byte zero, so longer texts are cut and still terminated.
template <std::size_t N> void set_text(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// A record as both readers leave it, with a few non-zero coefficients.
inline AnalogCoeffs sample_record() {
    AnalogCoeffs r;
    std::memset(&r, 0, sizeof r);
    set_text(r.serial_text, "123456\n");
    // Above the minimum prescale, so the computation uses it as it stands and leaves the record
    // unchanged.
    r.m = 3.6e-05;
    r.tf0 = 1000.0;
    r.pf0 = 500.0;
    r.tc[0] = 12.5;
    r.tc[1] = 1.0;
    r.tc[2] = -0.25;
    r.pc[0][0] = 3.0;
    r.pc[1][0] = 2.0;
    r.pc[1][1] = 1.0;
    r.pc[3][3] = 0.5;
    r.p_span = 2.0;
    r.t_span = 1.0;
    r.p_min = 0;
    r.p_max = 30000;
    r.t_min = -40;
    r.t_max = 125;
    set_text(r.cal_date_text, "15 Mar 2015\n");
    set_text(r.xducer_type, "ABC");
    return r;
}

// Points log_file at a temporary file for the test's lifetime.
class LogCapture {
  public:
    LogCapture() { log_file = std::tmpfile(); }
    ~LogCapture() { log_close(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool is_open() const { return log_file != nullptr; }

    std::string text() const {
        // C requires a flush or a repositioning between writing and reading the same stream.
        // Reading on to the end leaves the position there, so later log lines are appended.
        std::fflush(log_file);
        std::rewind(log_file);
        std::string result;
        char buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, log_file)) > 0) {
            result.append(buffer, n);
        }
        return result;
    }
};

} // namespace morbelt::test
