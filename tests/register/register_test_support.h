#pragma once

// Records for the register's tests, made from the example pair.

#include <cstddef>
#include <cstring>
#include <string>

#include "digital/digital_coeffs.h"
#include "fingerprint/sha256.h"
#include "output/intel_hex.h"
#include "register/register.h"
#include "support/examples.h"

#include "support/tools.h"

// Tests that edit a register with the sqlite3 shell, a program of the build
// host, which a Windows build cannot start (the host build runs them).
#ifdef _WIN32
#define MORBELT_NEED_SQLITE_SHELL() GTEST_SKIP() << "the sqlite3 shell is a host program"
#else
#define MORBELT_NEED_SQLITE_SHELL()                                                                \
    MORBELT_NEED_TOOL(::morbelt::testing::program_found(MORBELT_SQLITE3),                          \
                      "sqlite3 (package sqlite3)")
#endif

namespace morbelt::testing {

inline std::string hex_of(const std::string& bytes) {
    return sha256_hex(sha256_of(bytes.data(), bytes.size()));
}

// An image whose serial field holds 0D and serial, the rest a mark.
inline std::string test_image(unsigned serial, char mark) {
    std::string image(DIGITAL_IMAGE_SIZE, mark);
    const std::size_t at = offsetof(DigitalCoeffs, serial_number);
    image[at] = 0x0D;
    image[at + 1] = static_cast<char>(serial >> 16);
    image[at + 2] = static_cast<char>(serial >> 8);
    image[at + 3] = static_cast<char>(serial);
    return image;
}

// The HEX that morbelt writes for image.
inline std::string hex_text(const std::string& image) {
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
    std::memcpy(bytes, image.data(), DIGITAL_IMAGE_SIZE);
    char text[INTEL_HEX_SIZE];
    format_intel_hex(bytes, text);
    return std::string(text, sizeof text);
}

// A converted unit of lot with the given files, as morbelt-batch records one.
inline UnitRecord converted_unit(std::int64_t run, const std::string& lot, const std::string& crf,
                                 const std::string& crt, char mark = 'a') {
    UnitRecord u;
    u.run = run;
    u.lot = lot;
    u.unit = lot + "/PT4471";
    u.converted_utc = "2026-12-17T14:30:00Z";
    u.operator_name = "tester";
    u.host = "bench";
    u.morbelt_version = "2.0.0";
    u.options = "--accuracy enforce";
    u.status = STATUS_CONVERTED;
    u.message = "converted";
    u.serial_number = "20A517";
    u.part_number = "PT20K-A";
    u.calibration_date = "15 Mar 2026";
    u.crf = crf;
    u.crt = crt;
    u.crf_sha256 = hex_of(crf);
    u.crt_sha256 = hex_of(crt);
    u.image = test_image(0x20A517, mark);
    u.hex_sha256 = hex_of(hex_text(*u.image));
    u.log_sha256 = hex_of("LOG");
    u.accuracy = "pass";
    u.pressure_error_percent_fs = 0.0012;
    u.temperature_error = 0.0003;
    u.reading_notes = "";
    return u;
}

inline RunRecord test_run(const std::string& lot) {
    RunRecord run;
    run.started_utc = "2026-12-17T14:29:00Z";
    run.lot = lot;
    run.operator_name = "tester";
    run.host = "bench";
    run.morbelt_version = "2.0.0";
    run.command_line = "morbelt-batch " + lot;
    run.options = "";
    return run;
}

} // namespace morbelt::testing
