/*
 * Builds the batch's manifest as CSV text: a header row, then one row per unit report. Each report
 * becomes a vector of fields indexed by the column constants, so the order of the assignments does
 * not matter but the header's order must match the constants. Every field records whether its text
 * came from outside, and that flag decides at the end whether it is also guarded against being
 * read as a formula. Values that do not apply to a unit are left empty, so its row still has every
 * column.
 */
#include "batch/manifest.h"

#include <cstdio>
#include <utility>

#include "batch/unit_judgements.h"
#include "platform/utf8_text.h"

namespace morbelt {

namespace {

// The casts come before the shifts because a byte would otherwise be promoted to a signed int,
// which a high byte of 80 hex or more would overflow. The bytes 0D 20 A5 17 give 0D20A517.
std::uint32_t big_endian_word(const std::uint8_t* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

// Pads with zeros to width, so 5 at width 2 becomes "05". The buffer has room for the eight digits
// of a full 32-bit value; a width above 15 would be cut short.
std::string hex_digits(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*lX", width, static_cast<unsigned long>(value));
    return text;
}

// The image's offsets of the fields the manifest names.
constexpr std::size_t SERIAL_NUMBER = 4;
constexpr std::size_t PART_NUMBER = 8;
constexpr std::size_t PART_NUMBER_SIZE = 8;
constexpr std::size_t CAL_DATE = 16;
// The last byte of the image, so it moves with DIGITAL_IMAGE_SIZE.
constexpr std::size_t CHECKSUM = DIGITAL_IMAGE_SIZE - 1;

// A figure of the judgement, to four significant digits: enough to compare
// units and tolerances, as in the report.
std::string figure(double value) {
    char text[32];
    // Significant digits, not decimals: 0.0123456 becomes "0.01235", and 123456 becomes
    // "1.235e+05".
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// Separates with spaces and not commas, so a list of plain codes stays in one cell without needing
// quotes.
std::string joined(const std::vector<std::string>& codes) {
    std::string text;
    for (const std::string& code : codes) {
        if (!text.empty()) {
            text += ' '; // appended: see accuracy_codes on GCC 12's -Wrestrict
        }
        text += code;
    }
    return text;
}

} // namespace

// Quotes only when a comma, quote or line break would otherwise split the field, and doubles each
// inner quote: a"b,c becomes "a""b,c".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string csv_text_field(const std::string& text) {
    std::string field = text;
    // A spreadsheet takes a cell that begins so as a formula, and would run it.
    if (!field.empty() && std::string("=+-@\t\r").find(field[0]) != std::string::npos) {
        // The apostrophe goes in before csv_field runs, so it ends up inside any quotes: =A1,B1
        // becomes "'=A1,B1". A program that reads the manifest back sees the apostrophe as part of
        // the text.
        field.insert(0, 1, '\'');
    }
    return csv_field(field);
}

std::string image_part_number(const std::uint8_t* image) {
    // As the log shows it: up to the first zero byte, at most 8 characters.
    std::string part;
    // The length is tested before the byte is read, so a part number that fills all 8 bytes needs
    // no zero after it.
    for (std::size_t i = 0; i < PART_NUMBER_SIZE && image[PART_NUMBER + i] != 0; ++i) {
        part += static_cast<char>(image[PART_NUMBER + i]);
    }
    return text_as_utf8(part);
}

// Shows the four stored bytes as digits without checking that they form a date: 20 24 03 15 gives
// "20240315".
std::string image_calibration_date(const std::uint8_t* image) {
    return hex_digits(big_endian_word(image + CAL_DATE), 8);
}

std::vector<ManifestField> manifest_fields(const UnitReport& report, const ManifestRun& run) {
    std::string serial;
    std::string part;
    std::string date;
    std::string checksum;
    // Without an image, these four columns stay empty instead of showing zeros that could pass for
    // real values.
    if (report.has_image) {
        const std::uint8_t* image = report.image;
        serial = hex_digits(big_endian_word(image + SERIAL_NUMBER), 8);
        part = image_part_number(image);
        date = image_calibration_date(image);
        checksum = hex_digits(image[CHECKSUM], 2);
    }
    // Names as UTF-8 from the system's form, file text by the UTF-8 rule.
    std::vector<ManifestField> fields(manifest_columns);
    // Marks text that this program did not make up itself. The column is used as an unchecked
    // index, so it must be below manifest_columns.
    const auto outside = [&fields](int column, std::string text) {
        fields[column] = {std::move(text), true};
    };
    // Skips the formula guard, so a figure such as -0.12 stays a number in a spreadsheet. Use it
    // only for text whose form is fixed here or in the program.
    const auto own = [&fields](int column, std::string text) {
        fields[column] = {std::move(text), false};
    };
    outside(column_unit, name_as_utf8(unit_label(report.unit)));
    own(column_status, status_word(report.status));
    outside(column_message, name_as_utf8(report.message));
    own(column_serial_number, serial);
    outside(column_part_number, std::move(part));
    own(column_calibration_date, date);
    own(column_checksum, checksum);
    outside(column_hex_file, name_as_utf8(report.hex_file));
    outside(column_log_file, name_as_utf8(report.log_file));
    outside(column_lot, name_as_utf8(run.lot));
    own(column_converted_utc, report.converted_utc);
    own(column_morbelt_version, run.version);
    // Three states: empty when the run does not verify or the unit was not started, otherwise yes
    // or no, so "no" always means that a verification was due.
    own(column_verified, run.verifies && report.status != UnitStatus::not_started
                             ? (report.verified ? "yes" : "no")
                             : "");
    outside(column_warnings, joined(report.warnings));
    own(column_hex_sha256, report.hex_sha256);
    own(column_accuracy, report.judged        ? accuracy_verdict_name(report.accuracy)
                         : not_judged(report) ? "not-judged"
                                              : "");
    // A figure needs both flags: a unit can be judged and still have no pressure error to show,
    // and then the cell is empty instead of 0.
    own(column_pressure_error_percent_fs,
        report.judged && report.has_pressure_error ? figure(report.pressure_error_percent_fs) : "");
    own(column_temperature_error,
        report.judged && report.has_temperature_error ? figure(report.temperature_error) : "");
    outside(column_accuracy_problems, accuracy_codes(report));
    outside(column_input_problems, input_codes(report));
    outside(column_stale_hex, name_as_utf8(report.stale_hex));
    own(column_programmable,
        report.status == UnitStatus::not_started ? "" : (report.programmable ? "yes" : "no"));
    own(column_crf_sha256, report.crf_sha256);
    own(column_crt_sha256, report.crt_sha256);
    outside(column_operator, text_as_utf8(run.operator_name));
    // Record number 0 stands for no record and leaves the cell empty.
    own(column_record_id, report.record_id != 0 ? std::to_string(report.record_id) : "");
    own(column_drift_pressure_percent_fs,
        report.has_drift ? figure(report.drift_pressure_percent_fs) : "");
    return fields;
}

std::string manifest_text(const std::vector<UnitReport>& reports, const ManifestRun& run) {
    // The names must keep the order and number of the column constants, since rows are written by
    // index and nothing here compares the two.
    std::string text = "unit,status,message,serial_number,part_number,calibration_date,checksum,"
                       "hex_file,log_file,lot,converted_utc,morbelt_version,verified,warnings,"
                       "hex_sha256,accuracy,pressure_error_percent_fs,temperature_error,"
                       "accuracy_problems,input_problems,stale_hex,programmable,crf_sha256,"
                       "crt_sha256,operator,record_id,drift_pressure_percent_fs\r\n";
    for (const UnitReport& report : reports) {
        const std::vector<ManifestField> fields = manifest_fields(report, run);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i != 0) {
                text += ',';
            }
            // Escaping happens only here, once per field; text escaped earlier would have its
            // quotes doubled again.
            text += fields[i].outside ? csv_text_field(fields[i].text) : csv_field(fields[i].text);
        }
        text += "\r\n";
    }
    return text;
}

} // namespace morbelt
