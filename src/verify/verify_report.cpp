/*
 * Fills a VerifyReport step by step and then draws the counts and the verdict from it. The image
 * must be read first, because the comparison and the accuracy judgement both go ahead only when
 * report.hex is complete. compare_report_with_source must come before note_report_inputs, which
 * extends the failure text it stored. Findings go into a separate list per check, and the list
 * decides whether a finding counts as an error or a warning.
 */
#include "verify/verify_report.h"

#include <vector>

#include "fingerprint/sha256.h"
#include "reading_notes/input_file.h"
#include "reading_notes/read_failure_notes.h"
#include "reading_notes/reading_notes.h"

namespace morbelt {

// Checksum, fixed fields and date are checked only on a whole image; on a partial one they would
// add complaints that merely follow from the read failure.
void check_hex_data(const unsigned char* data, std::size_t size, VerifyReport& report) {
    report.hex = read_intel_hex(data, size, report.read_errors);
    if (!report.hex.complete) {
        return;
    }
    check_image_checksum(report.hex.bytes, report.checksum_errors);
    check_fixed_fields(report.hex.bytes, report.fixed_field_errors);
    report.date = check_cal_date(report.hex.bytes, report.date_warnings);
}

void check_hex_file(const char* path, VerifyReport& report) {
    report.file = path;
    std::vector<unsigned char> data;
    // When the read fails, sha256 is not set and no check runs; the JSON report shows an empty
    // sha256 as null.
    if (read_hex_file(path, data, report.read_errors)) {
        // Of the very bytes checked, unless the file is too large to have
        // been read whole; then of the file as it lies on the disk.
        report.sha256 = data.size() <= HEX_FILE_LIMIT
                            ? sha256_hex(sha256_of(data.data(), data.size()))
                            : sha256_of_file(path);
        check_hex_data(data.data(), data.size(), report);
    }
}

// A source that could not be had becomes one source error and compared is not set, so an empty
// list of differences is not taken for a match.
void compare_report_with_source(const SourceImage& source, VerifyReport& report) {
    report.source_given = true;
    report.source_label = source.label;
    if (!source.ok) {
        Problem failure;
        failure.text = source.failure;
        report.source_errors.push_back(failure);
        return;
    }
    if (!report.hex.complete) {
        return;
    }
    report.compared = true;
    compare_with_source(report.hex.bytes, source, report.differences);
}

// The mode in report.inputs must be set beforehand, since off ends the call before the files are
// loaded.
void note_report_inputs(const char* name, const SourceImage& source, VerifyReport& report) {
    char base_name[NAME_BUFFER_SIZE];
    if (report.inputs == InputsMode::off || !verify_base_name(name, base_name)) {
        return;
    }
    char path[NAME_BUFFER_SIZE];
    form_file_name(path, base_name, ".CRF");
    const InputFile crf = load_input_file(path);
    form_file_name(path, base_name, ".CRT");
    const InputFile crt = load_input_file(path);
    report.input_notes = reading_notes(crf, crt);
    // The last source error is the one compare_report_with_source added for this source. It is
    // replaced by the same text with an explanation, so the error count does not change.
    if (source.read_status != READ_OK && !report.source_errors.empty()) {
        Problem& failure = report.source_errors.back();
        failure.text = with_explanation(
            failure.text, explain_read_failure(crf, crt, report.input_notes,
                                               source.crt_read_failed ? CoefficientFile::crt
                                                                      : CoefficientFile::crf,
                                               source.read_status));
    }
}

// Stores the result without failing anything; accuracy_fails later weighs the verdict against the
// mode.
void judge_report_accuracy(const SourceImage& source, const AccuracyTolerance& tolerance,
                           VerifyReport& report) {
    if (report.accuracy_mode == AccuracyMode::off || !source.ok || !report.hex.complete) {
        return;
    }
    report.accuracy = judge_accuracy(source.analog, report.hex.bytes, tolerance);
    report.accuracy_judged = true;
}

void note_register_standing(const RegisterStanding& standing, bool require_current,
                            VerifyReport& report) {
    // Stored whatever the state, so that the standing can be reported even when it gives no
    // complaint.
    report.register_standing = standing;
    using State = RegisterStanding::State;
    const char* const REQUIRED = " (--require-current)";
    std::string complaint;
    switch (standing.state) {
    case State::none:
        if (require_current) {
            complaint = standing.reason + ": the image cannot be shown current";
        }
        break;
    case State::unreadable:
        complaint = "the register could not be consulted: " + standing.reason;
        // Without the requirement an unreadable register is a warning. Clearing the complaint
        // keeps the same text from also being added as an error below.
        if (!require_current) {
            Problem warning;
            warning.text = complaint;
            report.register_warnings.push_back(warning);
            complaint.clear();
        } else {
            complaint += "; the image cannot be shown current";
        }
        break;
    case State::superseded:
        // Record 12 replaced by 15 for serial 7 reads "record 12 was superseded by record 15: not
        // the current image of serial 7 (--require-current)". Without the requirement this state
        // adds nothing.
        if (require_current) {
            complaint = "record " + std::to_string(standing.id) + " was superseded by record " +
                        std::to_string(standing.superseded_by.value_or(0)) +
                        ": not the current image of serial " + standing.serial_number;
        }
        break;
    case State::unknown:
        if (require_current) {
            complaint = "the register holds no record that made this file";
        }
        break;
    case State::current:
        break;
    }
    if (!complaint.empty()) {
        Problem error;
        error.text = complaint + REQUIRED;
        report.register_errors.push_back(error);
    }
}

// Reading notes count only when inputs are enforced: two read errors, one difference and three
// error notes make 6 then, and 3 otherwise.
int error_count(const VerifyReport& report) {
    const int input_errors =
        report.inputs == InputsMode::enforce ? error_count(report.input_notes) : 0;
    return static_cast<int>(report.read_errors.size() + report.checksum_errors.size() +
                            report.fixed_field_errors.size() + report.source_errors.size() +
                            report.differences.size() + report.plot_errors.size() +
                            report.register_errors.size()) +
           input_errors;
}

// Warnings among the reading notes count in every mode and do not affect report_fails.
int warning_count(const VerifyReport& report) {
    return static_cast<int>(report.date_warnings.size() + report.register_warnings.size()) +
           warning_count(report.input_notes);
}

bool accuracy_fails(const VerifyReport& report) {
    return report.accuracy_judged && report.accuracy_mode == AccuracyMode::enforce &&
           report.accuracy.verdict == AccuracyVerdict::error;
}

// The accuracy verdict is not part of error_count, so it has to be asked separately here.
bool report_fails(const VerifyReport& report) {
    return error_count(report) != 0 || accuracy_fails(report);
}

} // namespace morbelt
