/*
 * Turns a filled VerifyReport into JSON text by joining strings, and leaves the report unchanged.
 * format_json_report gathers one "key: value" string per top-level member and has block set each
 * on its own line, while the helpers build the nested objects and arrays. Messages and field
 * values pass through json_string, which yields plain ASCII. A value that was not obtained becomes
 * null, but matches, inputs and input_notes are left out altogether when no source was given. The
 * helpers pass block the indent of their place in the finished text, so moving one to another
 * depth means changing that indent.
 */
#include "verify/verify_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/utf8_text.h"
#include "verify/image_fields.h"

namespace morbelt {

namespace {

// The caller decides what counts as present, because the marker for an absent number differs from
// field to field.
std::string json_number_or_null(bool present, int value) {
    return present ? std::to_string(value) : "null";
}

// Empty text stands for absent. A text that happens to be the word null still comes out in quotes,
// so a reader can tell the two apart.
std::string json_string_or_null(const std::string& text) {
    return text.empty() ? "null" : json_string(text);
}

std::string problem_object(const char* severity, const Problem& problem) {
    return std::string("{\"severity\": \"") + severity +
           "\", \"line\": " + json_number_or_null(problem.line > 0, problem.line) +
           ", \"offset\": " + json_number_or_null(problem.offset >= 0, problem.offset) +
           ", \"field\": " + json_string_or_null(problem.field) +
           ", \"message\": " + json_string(problem.text) + "}";
}

// The members of an object or the elements of an array, one a line.
std::string block(const char* open, const std::vector<std::string>& items, const char* close,
                  const std::string& indent) {
    // Without this an empty list would spread over two lines; here it becomes [] or {}.
    if (items.empty()) {
        return std::string(open) + close;
    }
    std::string text = open;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The comma follows each item but the last, since JSON allows no trailing one. Items sit
        // two spaces deeper than indent, and the closing bracket returns to indent itself.
        text += "\n" + indent + "  " + items[i] + (i + 1 < items.size() ? "," : "");
    }
    return text + "\n" + indent + close;
}

// Flattens the report's separate lists into one array; the severity comes from the list a problem
// is in, not from the problem. Reading notes and accuracy problems have arrays of their own, so
// with inputs enforced the "errors" count can exceed the error entries found here.
std::string problems_array(const VerifyReport& report) {
    std::vector<std::string> items;
    const auto add = [&](const char* severity, const Problems& problems) {
        for (const Problem& problem : problems) {
            items.push_back(problem_object(severity, problem));
        }
    };
    // In the order of the text report.
    add("error", report.read_errors);
    add("error", report.checksum_errors);
    add("error", report.fixed_field_errors);
    add("warning", report.date_warnings);
    add("error", report.source_errors);
    add("error", report.differences);
    add("error", report.plot_errors);
    add("warning", report.register_warnings);
    add("error", report.register_errors);
    return block("[", items, "]", "  ");
}

// The reading notes, one object each; null when the pass was off.
std::string input_notes_array(const VerifyReport& report) {
    // With the pass on and nothing found the result is [], which keeps "looked and found nothing"
    // distinct from "did not look".
    if (report.inputs == InputsMode::off) {
        return "null";
    }
    std::vector<std::string> items;
    for (const ReadingNote& note : report.input_notes) {
        // The message alone is escaped. Severity, code and file label are put between quotes as
        // they are, so they must not contain a quote or a backslash.
        items.push_back(std::string("{\"severity\": \"") + severity_name(note.severity) +
                        "\", \"code\": \"" + note.code + "\", \"file\": \"" +
                        file_label(note.file) + "\", \"line\": " + std::to_string(note.line) +
                        ", \"message\": " + json_string(note.message) + "}");
    }
    return block("[", items, "]", "  ");
}

// Written even when the image is incomplete, since the counts describe what was read up to that
// point. An end record line of 0 means none was met and gives null; start address lines are kept
// on one line, as in [1, 9].
std::string records_object(const HexImage& hex) {
    std::vector<std::string> lines;
    lines.reserve(hex.start_record_lines.size());
    for (const int line : hex.start_record_lines) {
        lines.push_back(std::to_string(line));
    }
    std::string start_lines = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        start_lines += (i == 0 ? "" : ", ") + lines[i];
    }
    start_lines += "]";
    return block("{",
                 {"\"data\": " + std::to_string(hex.data_records),
                  "\"end_of_file_line\": " +
                      json_number_or_null(hex.end_record_line > 0, hex.end_record_line),
                  "\"start_address_lines\": " + start_lines},
                 "}", "  ");
}

// The fields are formatted from the image bytes, so a partial image gives null rather than values
// drawn from bytes that were not read.
std::string image_object(const HexImage& hex) {
    if (!hex.complete) {
        return "null";
    }
    std::vector<std::string> members;
    for (const ImageField& field : image_fields()) {
        members.push_back(json_string(field.name) + ": " +
                          json_string(format_dump_value(field, hex.bytes)));
    }
    return block("{", members, "}", "  ");
}

// The shortest text that reads back as the same double; null for a figure
// that is absent or not finite, which JSON cannot hold.
std::string json_real(bool present, double value) {
    if (!present || !std::isfinite(value)) {
        return "null";
    }
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 leaves room and the conversion cannot run out of space. to_chars writes no terminating
    // zero, hence the string is built up to result.ptr. It also ignores the locale, so the decimal
    // mark stays a point.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string inline_object(const std::vector<std::string>& items) {
    std::string text = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : ", ") + items[i];
    }
    return text + "}";
}

std::string accuracy_object(const VerifyReport& report) {
    if (!report.accuracy_judged) {
        return "null";
    }
    const AccuracyResult& a = report.accuracy;
    // One flag governs a whole group: without a pressure error its six figures are all null, and
    // likewise the three for temperature. The keys stay in place either way, so a reader can rely
    // on them. The tolerance is passed as present because it holds whether or not an error was
    // found.
    const bool p = a.has_pressure_error;
    const bool t = a.has_temperature_error;
    std::vector<std::string> problems;
    for (const AccuracyProblem& problem : a.problems) {
        problems.push_back(inline_object({
            std::string("\"severity\": \"") + accuracy_severity_name(problem.severity) + "\"",
            std::string("\"code\": \"") + accuracy_code_name(problem.code) + "\"",
            "\"message\": " + json_string(problem.message),
        }));
    }
    return block(
        "{",
        {
            std::string("\"verdict\": \"") + accuracy_verdict_name(a.verdict) + "\"",
            "\"pressure_error\": " +
                inline_object(
                    {"\"max\": " + json_real(p, a.pressure_error),
                     "\"max_percent_fs\": " + json_real(p, a.pressure_error_percent_fs),
                     "\"temperature\": " + json_real(p, a.pressure_error_temperature),
                     "\"pressure\": " + json_real(p, a.pressure_error_pressure),
                     "\"bound\": " + json_real(p, a.pressure_bound),
                     "\"bound_percent_fs\": " + json_real(p, a.pressure_bound_percent_fs)}),
            "\"temperature_error\": " +
                inline_object({"\"max\": " + json_real(t, a.temperature_error),
                               "\"temperature\": " + json_real(t, a.temperature_error_temperature),
                               "\"bound\": " + json_real(t, a.temperature_bound)}),
            "\"tolerance\": " +
                inline_object(
                    {"\"pressure_percent_fs\": " + json_real(true, a.tolerance.pressure_percent_fs),
                     "\"temperature\": " + json_real(true, a.tolerance.temperature)}),
            "\"grid\": " + std::to_string(a.grid),
            "\"problems\": " + block("[", problems, "]", "    "),
        },
        "}", "  ");
}

// The register's word on the file; null when no register was consulted.
std::string register_object(const RegisterStanding& r) {
    using State = RegisterStanding::State;
    // In these two states there is no register content to show. The unknown state is different:
    // the register was read but has no matching record, so the object is written with its location
    // and nulls for the record's own members.
    if (r.state == State::none || r.state == State::unreadable) {
        return "null";
    }
    const bool found = r.state != State::unknown;
    // Guards the text members of the record: null when no record was found, quoted text otherwise,
    // even when that text is empty.
    const auto text = [found](const std::string& value) {
        return found ? json_string(value) : std::string("null");
    };
    return block("{",
                 {"\"location\": " + json_string(name_as_utf8(r.location)),
                  "\"id\": " + (found ? std::to_string(r.id) : std::string("null")),
                  "\"status\": " + text(r.status),
                  "\"current\": " + std::string(r.state == State::current ? "true" : "false"),
                  "\"superseded_by\": " +
                      (r.superseded_by ? std::to_string(*r.superseded_by) : std::string("null")),
                  "\"serial_number\": " + text(r.serial_number), "\"lot\": " + text(r.lot),
                  "\"converted_utc\": " + text(r.converted_utc),
                  "\"matched_by\": " + std::string(!found        ? "null"
                                                   : r.rewritten ? "\"image\""
                                                                 : "\"bytes\"")},
                 "}", "  ");
}

} // namespace

// Works on UTF-8 one character at a time, copying printable ASCII and escaping the rest by code
// point.
std::string json_string(const std::string& text) {
    const std::string utf8 = text_as_utf8(text);
    std::string quoted = "\"";
    const auto escape = [&quoted](unsigned unit) {
        char code[16];
        std::snprintf(code, sizeof code, "\\u%04X", unit);
        quoted += code;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            if (lead == '"' || lead == '\\') {
                quoted += '\\';
            }
            if (lead >= 0x20 && lead <= 0x7E) {
                quoted += static_cast<char>(lead);
            } else {
                escape(lead);
            }
            ++i;
            continue;
        }
        // Well-formed UTF-8 (text_as_utf8 made it so): decode one character.
        const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned code = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        i += length;
        if (code < 0x10000) {
            escape(code);
        } else {
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return quoted + "\"";
}

// Expects the checks to have been run already. The status comes from report_fails and not from the
// count, so an enforced accuracy verdict can give "failed" beside "errors": 0.
std::string format_json_report(const VerifyReport& report) {
    const int errors = error_count(report);
    std::vector<std::string> members = {
        "\"file\": " + json_string(name_as_utf8(report.file)),
        // null: the file could not be read.
        "\"sha256\": " + (report.sha256.empty() ? std::string("null") : json_string(report.sha256)),
        std::string("\"status\": ") + (report_fails(report) ? "\"failed\"" : "\"verified\""),
        "\"errors\": " + std::to_string(errors),
        "\"warnings\": " + std::to_string(warning_count(report)),
        "\"records\": " + records_object(report.hex),
        "\"problems\": " + problems_array(report),
        "\"image\": " + image_object(report.hex),
    };
    // Whether a comparison took place is asked before looking at the differences, because an empty
    // list alone would also read as a match when nothing was compared.
    if (report.source_given) {
        // null: not compared, because either image could not be had whole.
        members.push_back(std::string("\"matches\": ") + (!report.compared             ? "null"
                                                          : report.differences.empty() ? "true"
                                                                                       : "false"));
        members.push_back(std::string("\"inputs\": \"") + inputs_mode_name(report.inputs) + "\"");
        members.push_back("\"input_notes\": " + input_notes_array(report));
    }
    // null: not judged (no NAME, --accuracy off, or either image not had whole).
    members.push_back("\"accuracy\": " + accuracy_object(report));
    // Unlike the source members above, accuracy and register appear in every report, as null when
    // there is nothing to tell.
    members.push_back("\"register\": " + register_object(report.register_standing));
    return block("{", members, "}", "") + "\n";
}

} // namespace morbelt
