/*
 * Converts the register's three kinds of record to rows of typed values and back, and derives two
 * facts about units: whether a status made an image, and the serial number an image holds. A row
 * is matched to its table by position alone, so each writer, its reader and the column list in the
 * schema must keep one order. Writers choose the kind of each value and turn an absent optional
 * into a null that still fills its place. Readers walk the row once through a cursor, so their
 * assignments cannot be reordered or skipped. Ids and record hashes are only carried across, not
 * computed.
 */
#include "register/register_records.h"

#include <cstring>

#include "accuracy/accuracy.h"

namespace morbelt {

namespace {

// Only absence becomes null: a present but empty string is written as an empty text, and reads
// back as present.
RegisterValue optional_text(const std::optional<std::string>& value) {
    return value ? text_value(*value) : null_value();
}

// Differs from optional_text only in the kind of the value, which has to match the column's kind
// in the schema.
RegisterValue optional_bytes(const std::optional<std::string>& value) {
    return value ? bytes_value(*value) : null_value();
}

RegisterValue optional_real(const std::optional<double>& value) {
    return value ? real_value(*value) : null_value();
}

RegisterValue optional_integer(const std::optional<std::int64_t>& value) {
    return value ? integer_value(*value) : null_value();
}

// Reads the values of a row in column order.
struct RowReader {
    // Held by reference, so the row must outlive the reader.
    const RegisterRowValues& values;
    std::size_t next = 0;

    // A row that ends early yields the empty value for each further call. A value missing from the
    // middle is not noticed: everything after it moves up one field.
    const RegisterValue& take() {
        // Static because a reference to it is returned.
        static const RegisterValue none;
        return next < values.size() ? values[next++] : none;
    }
    // Text and bytes columns both keep their content in the bytes member, so this reads either
    // kind.
    std::string text() { return take().bytes; }
    std::int64_t integer() { return take().integer; }
    std::optional<std::string> optional_text() {
        const RegisterValue& v = take();
        return v.kind == ValueKind::null ? std::nullopt : std::optional<std::string>(v.bytes);
    }
    // Only a value of kind real counts. An integer is not converted but read as absent, as a null
    // is.
    std::optional<double> optional_real() {
        const RegisterValue& v = take();
        return v.kind == ValueKind::real ? std::optional<double>(v.real) : std::nullopt;
    }
    std::optional<std::int64_t> optional_integer() {
        const RegisterValue& v = take();
        return v.kind == ValueKind::integer ? std::optional<std::int64_t>(v.integer) : std::nullopt;
    }
};

} // namespace

bool makes_image(const std::string& status) {
    // Every other status gives false, STATUS_UNCHANGED among them: such a unit refers to an
    // earlier record's image through same_as.
    return status == STATUS_CONVERTED || status == STATUS_CONVERTED_WITHOUT_LOG;
}

std::string serial_number_of_image(const std::string& image) {
    // The copy below reads exactly DIGITAL_IMAGE_SIZE bytes, so a string of another length, even
    // one byte short, is answered with an empty serial number first.
    if (image.size() != DIGITAL_IMAGE_SIZE) {
        return "";
    }
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
    std::memcpy(bytes, image.data(), sizeof bytes);
    return image_serial_number(bytes);
}

// Each in its table's column order (register_schema.cpp).
RegisterRow run_row(const RunRecord& run) {
    // The row keeps a pointer to the table's static description, by which row_value finds a value
    // by column name.
    return {&runs_table(),
            {integer_value(run.id), text_value(run.kind), text_value(run.started_utc),
             bytes_value(run.lot), bytes_value(run.operator_name), bytes_value(run.host),
             text_value(run.morbelt_version), bytes_value(run.command_line),
             bytes_value(run.options), optional_text(run.origin_sha256),
             optional_bytes(run.origin_station), text_value(run.record_sha256)}};
}

RegisterRow unit_row(const UnitRecord& u) {
    // A unit with no log still puts a null in the 18th place, log_sha256, which keeps image_sha256
    // in the 22nd. superseded_by has no column and is left out.
    return {&units_table(),
            {integer_value(u.id),
             integer_value(u.run),
             bytes_value(u.lot),
             bytes_value(u.unit),
             text_value(u.converted_utc),
             bytes_value(u.operator_name),
             bytes_value(u.host),
             text_value(u.morbelt_version),
             bytes_value(u.options),
             text_value(u.status),
             bytes_value(u.message),
             optional_text(u.serial_number),
             optional_bytes(u.part_number),
             optional_bytes(u.calibration_date),
             optional_text(u.crf_sha256),
             optional_text(u.crt_sha256),
             optional_text(u.hex_sha256),
             optional_text(u.log_sha256),
             optional_bytes(u.crf),
             optional_bytes(u.crt),
             optional_bytes(u.image),
             optional_text(u.image_sha256),
             optional_text(u.accuracy),
             optional_real(u.pressure_error_percent_fs),
             optional_real(u.temperature_error),
             optional_bytes(u.reading_notes),
             optional_integer(u.same_as),
             optional_integer(u.compared_with),
             optional_real(u.drift_pressure_percent_fs),
             optional_real(u.drift_temperature),
             optional_text(u.changed_fields),
             optional_text(u.warnings),
             optional_bytes(u.reason),
             optional_text(u.origin_sha256),
             optional_bytes(u.origin_station),
             text_value(u.record_sha256)}};
}

RegisterRow run_end_row(const RunEnd& end) {
    return {&run_ends_table(),
            {integer_value(end.id), integer_value(end.run), text_value(end.ended_utc),
             integer_value(end.exit_status), integer_value(end.units),
             optional_text(end.origin_sha256), optional_bytes(end.origin_station),
             text_value(end.record_sha256)}};
}

RunRecord run_from_row(const RegisterRowValues& values) {
    RowReader r{values};
    RunRecord run;
    run.id = r.integer();
    run.kind = r.text();
    run.started_utc = r.text();
    run.lot = r.text();
    run.operator_name = r.text();
    run.host = r.text();
    run.morbelt_version = r.text();
    run.command_line = r.text();
    run.options = r.text();
    run.origin_sha256 = r.optional_text();
    run.origin_station = r.optional_text();
    run.record_sha256 = r.text();
    return run;
}

// Takes 36 values, one for each column of the units table. superseded_by stays absent, for the
// query to fill in.
UnitRecord unit_from_row(const RegisterRowValues& values) {
    RowReader r{values};
    UnitRecord u;
    u.id = r.integer();
    u.run = r.integer();
    u.lot = r.text();
    u.unit = r.text();
    u.converted_utc = r.text();
    u.operator_name = r.text();
    u.host = r.text();
    u.morbelt_version = r.text();
    u.options = r.text();
    u.status = r.text();
    u.message = r.text();
    u.serial_number = r.optional_text();
    u.part_number = r.optional_text();
    u.calibration_date = r.optional_text();
    u.crf_sha256 = r.optional_text();
    u.crt_sha256 = r.optional_text();
    u.hex_sha256 = r.optional_text();
    u.log_sha256 = r.optional_text();
    // Written as bytes but read by the same call as text, since the reader tells only null from
    // not null.
    u.crf = r.optional_text();
    u.crt = r.optional_text();
    u.image = r.optional_text();
    u.image_sha256 = r.optional_text();
    u.accuracy = r.optional_text();
    u.pressure_error_percent_fs = r.optional_real();
    u.temperature_error = r.optional_real();
    u.reading_notes = r.optional_text();
    u.same_as = r.optional_integer();
    u.compared_with = r.optional_integer();
    u.drift_pressure_percent_fs = r.optional_real();
    u.drift_temperature = r.optional_real();
    u.changed_fields = r.optional_text();
    u.warnings = r.optional_text();
    u.reason = r.optional_text();
    u.origin_sha256 = r.optional_text();
    u.origin_station = r.optional_text();
    u.record_sha256 = r.text();
    return u;
}

RunEnd run_end_from_row(const RegisterRowValues& values) {
    RowReader r{values};
    RunEnd end;
    end.id = r.integer();
    end.run = r.integer();
    end.ended_utc = r.text();
    // run_end_row widened this from an int, so narrowing it again gives back the same number.
    end.exit_status = static_cast<int>(r.integer());
    end.units = r.integer();
    end.origin_sha256 = r.optional_text();
    end.origin_station = r.optional_text();
    end.record_sha256 = r.text();
    return end;
}

} // namespace morbelt
