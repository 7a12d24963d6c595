#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/run_unit.h"

namespace morbelt {

// What the manifest says of the whole batch, in every row.
struct ManifestRun {
    std::string lot;           // the lot's identity as given; may be empty
    std::string version;       // of the program that made the manifest
    bool verifies = false;     // the batch read its HEX files back, or audited them
    std::string operator_name; // who ran the batch, as the register records it
};

// The lot's manifest: CSV as RFC 4180 has it (CR LF line ends, fields quoted
// where they hold a comma, a quote or a line end), UTF-8, a header row and one
// row per unit: unit, status, message, serial_number, part_number,
// calibration_date, checksum, hex_file, log_file, lot, converted_utc,
// morbelt_version, verified (yes or no when the batch verifies, else empty),
// warnings (codes, separated by spaces), hex_sha256 (of the HEX file on
// disk, in hexadecimal), the accuracy's columns, stale_hex, programmable
// (yes only for a unit whose NAME.HEX may be programmed, else no; empty for
// a unit not started), then what the register holds: crf_sha256,
// crt_sha256, operator, record_id and drift_pressure_percent_fs (empty where
// nothing was recorded). The image's columns are written
// as the run log shows them, and are empty for a unit with no image.
std::string manifest_text(const std::vector<UnitReport>& reports, const ManifestRun& run = {});

// The manifest's columns, in order; MANIFEST_HEADER names them.
enum ManifestColumn : int {
    column_unit,
    column_status,
    column_message,
    column_serial_number,
    column_part_number,
    column_calibration_date,
    column_checksum,
    column_hex_file,
    column_log_file,
    column_lot,
    column_converted_utc,
    column_morbelt_version,
    column_verified,
    column_warnings,
    column_hex_sha256,
    column_accuracy,
    column_pressure_error_percent_fs,
    column_temperature_error,
    column_accuracy_problems,
    column_input_problems,
    column_stale_hex,
    column_programmable,
    column_crf_sha256,
    column_crt_sha256,
    column_operator,
    column_record_id,
    column_drift_pressure_percent_fs,
    manifest_columns
};

// One field of a row: its text as UTF-8, before any CSV quoting, and whether
// it comes from a file or a name (and so may need the formula guard).
struct ManifestField {
    std::string text;
    bool outside = false;
};

// The fields of the manifest's row for report, in column order: the one
// source of what the manifest and the lot report say of a unit.
std::vector<ManifestField> manifest_fields(const UnitReport& report, const ManifestRun& run);

// The part number and the calibration date of an image as its row shows them.
std::string image_part_number(const std::uint8_t* image);
std::string image_calibration_date(const std::uint8_t* image);

// One field, quoted when it must be.
std::string csv_field(const std::string& text);

// A field of text from a file or a name: as csv_field, and one that begins
// with '=', '+', '-', '@', a tab or a CR gets a leading "'" so that a
// spreadsheet shows it as text instead of running it as a formula.
std::string csv_text_field(const std::string& text);

} // namespace morbelt
