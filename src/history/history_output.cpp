/*
 * Renders unit and run records as text, JSON or CSV. unit_fields and run_fields flatten a record
 * into an ordered list of HistoryField, and format_units and format_runs pass those lists to
 * json_array or csv_table, so both formats share names, order and values. Text goes its own way: a
 * composed line for each record, or, for units with full set, the same field list printed one
 * field a line. A field's position in the list is its CSV column, so header and rows must come
 * from the same function with the same full flag.
 */
#include "history/history_output.h"

#include <cstdio>

#include "batch/manifest.h"
#include "verify/verify_json.h"

namespace morbelt {

namespace {

// The braces here and in the helpers below fill HistoryField by position: name, value, present,
// literal, shown. The two flags are both bool, so swapping them in the struct would still compile
// and change the output.
HistoryField text_field(const char* name, const std::string& value) {
    return {name, value, true, false, ""};
}

// An absent value and a stored empty string both have value "", and only present tells them apart:
// JSON gives null for the first and "" for the second, while CSV shows them alike.
HistoryField optional_field(const char* name, const std::optional<std::string>& value) {
    return {name, value.value_or(""), value.has_value(), false, ""};
}

HistoryField number_field(const char* name, std::int64_t value) {
    return {name, std::to_string(value), true, true, ""};
}

// literal stays true for an absent number. That does no harm in JSON because json_object tests
// present before it looks at literal.
HistoryField optional_number(const char* name, const std::optional<std::int64_t>& value) {
    return {name, value ? std::to_string(*value) : "", value.has_value(), true, ""};
}

// A real with the digits that give it back exactly.
HistoryField real_field(const char* name, const std::optional<double>& value) {
    if (!value) {
        return {name, "", false, true, ""};
    }
    // 17 significant digits are enough to read any finite double back unchanged, and the longest
    // such text, about 24 characters, fits the buffer. For 0.1 the value is 0.10000000000000001,
    // while shown is 0.1.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", *value);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.6g", *value);
    return {name, text, true, true, shown};
}

std::string hex_digits(const std::string& bytes) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // char may be signed, and a byte of 0x80 or more would then give a negative index into
        // DIGITS. As unsigned, 0xA7 splits into 10 and 7 and gives "a7".
        const auto b = static_cast<unsigned char>(c);
        text += DIGITS[b >> 4];
        text += DIGITS[b & 15];
    }
    return text;
}

std::string json_object(const std::vector<HistoryField>& fields) {
    std::string text = "{";
    for (const HistoryField& field : fields) {
        // Anything longer than the opening brace means a field has already been added, so a comma
        // comes first.
        if (text.size() > 1) {
            text += ", ";
        }
        text += json_string(field.name) + ": ";
        // This test has to come before literal: an absent number has an empty value, and adding
        // that bare would leave a member with nothing after its colon.
        if (!field.present) {
            text += "null";
        } else if (field.literal) {
            text += field.value;
        } else {
            text += json_string(field.value);
        }
    }
    return text + "}";
}

std::string json_array(const std::vector<std::vector<HistoryField>>& rows) {
    std::string text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += i == 0 ? "\n  " : ",\n  ";
        text += json_object(rows[i]);
    }
    // With no rows the bracket closes at once, giving "[]" and a line end; otherwise it closes on
    // a line of its own.
    return text + (rows.empty() ? "]\n" : "\n]\n");
}

// CSV as the manifest writes it: a header of the member names, then a row a
// record; text from outside kept from running as a formula.
std::string csv_table(const std::vector<std::vector<HistoryField>>& rows,
                      const std::vector<HistoryField>& header) {
    std::string text;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // Appended piece by piece: GCC 12's -Wrestrict misreads a literal plus a string.
        text += i == 0 ? "" : ",";
        text += csv_field(header[i].name);
    }
    text += "\r\n";
    for (const std::vector<HistoryField>& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += i == 0 ? "" : ",";
            // Literals are numbers or true and false formed in this code, so they need only the
            // plain CSV quoting. A negative drift such as -0.5 begins with a sign that a
            // spreadsheet can also take as the start of a formula, which is why numbers are kept
            // apart from text.
            text += row[i].literal ? csv_field(row[i].value) : csv_text_field(row[i].value);
        }
        text += "\r\n";
    }
    return text;
}

} // namespace

std::string standing(const UnitRecord& unit) {
    // Tested first, so that an unchanged record points to the record holding its image. Without
    // same_as it falls through to the tests below, like other statuses.
    if (unit.status == STATUS_UNCHANGED && unit.same_as) {
        return "same image as record " + std::to_string(*unit.same_as);
    }
    if (!makes_image(unit.status)) {
        return "";
    }
    return unit.superseded_by ? "superseded by record " + std::to_string(*unit.superseded_by)
                              : "current image";
}

std::vector<HistoryField> unit_fields(const UnitRecord& u, bool full) {
    // "current" is worked out here rather than read from the record: the status must be one that
    // makes an image and superseded_by must be empty. It is marked literal so that JSON gets a
    // true boolean and not a string.
    std::vector<HistoryField> fields{
        number_field("id", u.id),
        number_field("run", u.run),
        text_field("lot", u.lot),
        text_field("unit", u.unit),
        text_field("converted_utc", u.converted_utc),
        text_field("operator", u.operator_name),
        text_field("host", u.host),
        text_field("morbelt_version", u.morbelt_version),
        text_field("status", u.status),
        text_field("message", u.message),
        optional_field("serial_number", u.serial_number),
        optional_field("part_number", u.part_number),
        optional_field("calibration_date", u.calibration_date),
        optional_field("crf_sha256", u.crf_sha256),
        optional_field("crt_sha256", u.crt_sha256),
        optional_field("hex_sha256", u.hex_sha256),
        optional_field("log_sha256", u.log_sha256),
        optional_field("image_sha256", u.image_sha256),
        optional_field("accuracy", u.accuracy),
        real_field("pressure_error_percent_fs", u.pressure_error_percent_fs),
        real_field("temperature_error", u.temperature_error),
        {"current", makes_image(u.status) && !u.superseded_by ? "true" : "false", true, true, ""},
        optional_number("superseded_by", u.superseded_by),
        optional_number("same_as", u.same_as),
        optional_number("compared_with", u.compared_with),
        real_field("drift_pressure_percent_fs", u.drift_pressure_percent_fs),
        real_field("drift_temperature", u.drift_temperature),
        optional_field("changed_fields", u.changed_fields),
        optional_field("warnings", u.warnings),
        optional_field("reason", u.reason),
        text_field("record_sha256", u.record_sha256),
    };
    if (full) {
        fields.push_back(optional_field("origin_sha256", u.origin_sha256));
        fields.push_back(optional_field("origin_station", u.origin_station));
        fields.push_back(text_field("options", u.options));
        fields.push_back(optional_field("reading_notes", u.reading_notes));
        // The files themselves in JSON and CSV; their sizes in text.
        for (const auto& [name, bytes] : {std::pair{"crf", &u.crf}, std::pair{"crt", &u.crt}}) {
            // The pairs hold pointers to the optionals, so building the list copies neither file.
            // *bytes is therefore the optional, and (*bytes)->size() the length of the file in it.
            HistoryField field = optional_field(name, *bytes);
            if (*bytes) {
                field.shown =
                    std::to_string((*bytes)->size()) + " bytes (--write-inputs writes them)";
            }
            fields.push_back(field);
        }
        // Image bytes need not be readable text, so they go out as two hex digits each. The size
        // put in shown counts the image's bytes, not the digits.
        HistoryField image{"image", u.image ? hex_digits(*u.image) : "", u.image.has_value(), false,
                           ""};
        if (u.image) {
            image.shown = std::to_string(u.image->size()) + " bytes (--write-hex writes its HEX)";
        }
        fields.push_back(image);
    }
    return fields;
}

// A run with no end record gives null for both ended_utc and exit_status, which keeps it distinct
// from a run that ended with status 0.
std::vector<HistoryField> run_fields(const RunSummary& s) {
    const RunRecord& r = s.run;
    return {
        number_field("id", r.id),
        text_field("kind", r.kind),
        text_field("lot", r.lot),
        text_field("started_utc", r.started_utc),
        optional_field("ended_utc",
                       s.end ? std::optional<std::string>(s.end->ended_utc) : std::nullopt),
        optional_number("exit_status",
                        s.end ? std::optional<std::int64_t>(s.end->exit_status) : std::nullopt),
        number_field("units", s.units),
        text_field("operator", r.operator_name),
        text_field("host", r.host),
        text_field("morbelt_version", r.morbelt_version),
        text_field("command_line", r.command_line),
        text_field("record_sha256", r.record_sha256),
    };
}

std::string format_units(const std::vector<UnitRecord>& units, HistoryFormat format, bool full) {
    std::vector<std::vector<HistoryField>> rows;
    rows.reserve(units.size());
    for (const UnitRecord& unit : units) {
        rows.push_back(unit_fields(unit, full));
    }
    if (format == HistoryFormat::json) {
        return json_array(rows);
    }
    if (format == HistoryFormat::csv) {
        // Only the names of this default record's fields are used, so the header appears even when
        // there are no units. It takes the same full flag as the rows, or the columns would not
        // line up.
        return csv_table(rows, unit_fields(UnitRecord{}, full));
    }
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const UnitRecord& u = units[i];
        if (full) {
            // Every field on a line of its own, exactly as stored.
            text += i == 0 ? "" : "\n";
            // shown wins where it is set, so a CRF prints as its size and not its contents. An
            // absent field keeps its line, with nothing after the colon.
            for (const HistoryField& field : rows[i]) {
                text +=
                    field.name + ": " + (field.shown.empty() ? field.value : field.shown) + '\n';
            }
            continue;
        }
        text += "record " + std::to_string(u.id) + ": " + u.status + ' ' + u.converted_utc +
                ", lot " + u.lot + ", unit " + u.unit;
        if (u.serial_number) {
            text += ", serial " + *u.serial_number;
        }
        text += ", operator " + u.operator_name;
        if (u.drift_pressure_percent_fs) {
            // real_field is called only for its six-digit rounding, so the name is left empty:
            // 0.123456789 prints as 0.123457.
            text += ", drift " + real_field("", u.drift_pressure_percent_fs).shown + " % FS";
        }
        if (u.warnings && !u.warnings->empty()) {
            text += ", warnings " + *u.warnings;
        }
        // A record that made no image has no standing, and its line then ends without the
        // semicolon.
        const std::string said = standing(u);
        text += said.empty() ? "\n" : "; " + said + '\n';
    }
    return text;
}

std::string format_runs(const std::vector<RunSummary>& runs, HistoryFormat format) {
    std::vector<std::vector<HistoryField>> rows;
    rows.reserve(runs.size());
    for (const RunSummary& run : runs) {
        rows.push_back(run_fields(run));
    }
    if (format == HistoryFormat::json) {
        return json_array(rows);
    }
    if (format == HistoryFormat::csv) {
        return csv_table(rows, run_fields(RunSummary{}));
    }
    std::string text;
    for (const RunSummary& s : runs) {
        text += "run " + std::to_string(s.run.id) + ": " + s.run.kind + ' ' + s.run.started_utc +
                ", lot " + s.run.lot + ", " + std::to_string(s.units) + " unit" +
                (s.units == 1 ? "" : "s") + ", operator " + s.run.operator_name + ", host " +
                s.run.host;
        // end is empty until a run's end is recorded, so it must be tested before its time and
        // status are read.
        text += s.end ? ", ended " + s.end->ended_utc + " with exit status " +
                            std::to_string(s.end->exit_status)
                      : ", no end recorded";
        text += '\n';
    }
    return text;
}

} // namespace morbelt
