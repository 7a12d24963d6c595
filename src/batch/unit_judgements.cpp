#include "batch/unit_judgements.h"

#include "accuracy/accuracy_svg.h"
#include "driver/base_name.h"
#include "fingerprint/sha256.h"
#include "platform/file_system.h"
#include "reading_notes/input_file.h"
#include "reading_notes/read_failure_notes.h"
#include "reading_notes/reading_notes.h"

namespace morbelt {

namespace {

// A LOG that could not be written is added after the judgements (see
// run_unit), so that neither hides the other.
bool judged_ok_so_far(UnitStatus status) {
    return status == UnitStatus::converted || status == UnitStatus::matches;
}

// Each code once, in the order first found: the columns say what is wrong,
// the sentences say where.
void add_code(std::string& codes, const char* code) {
    const std::string word(code);
    std::size_t at = 0;
    while ((at = codes.find(word, at)) != std::string::npos) {
        const bool starts = at == 0 || codes[at - 1] == ' ';
        const bool ends = at + word.size() == codes.size() || codes[at + word.size()] == ' ';
        if (starts && ends) {
            return;
        }
        at += word.size();
    }
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict in
    // the insert that "literal" + std::string makes.
    if (!codes.empty()) {
        codes += ' ';
    }
    codes += word;
}

void append_sentence(std::string& message, const std::string& sentence) {
    if (sentence.empty()) {
        return;
    }
    if (!message.empty()) {
        message += "; ";
    }
    message += sentence;
}

} // namespace

void judge_unit_accuracy(UnitReport& report, const AnalogCoeffs& as_read,
                         const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                         const BatchOptions& options) {
    if (options.accuracy == AccuracyMode::off) {
        return;
    }
    const AccuracyResult result = judge_accuracy(as_read, image, options.tolerance);
    report.judged = true;
    report.accuracy = result.verdict;
    report.has_pressure_error = result.has_pressure_error;
    report.pressure_error_percent_fs = result.pressure_error_percent_fs;
    report.has_temperature_error = result.has_temperature_error;
    report.temperature_error = result.temperature_error;
    report.accuracy_problems = result.problems;
    for (const AccuracyProblem& problem : result.problems) {
        if (problem.severity == AccuracySeverity::warning) {
            report.warnings.emplace_back(accuracy_code_name(problem.code));
        }
    }
    // Without a figure the map would be an empty grid; the report says why instead.
    if (options.draw_error_maps && result.verdict != AccuracyVerdict::pass &&
        (result.has_pressure_error || result.has_temperature_error)) {
        report.error_map_svg = accuracy_svg(result);
    }
    if (result.verdict != AccuracyVerdict::error || !judged_ok_so_far(report.status)) {
        return;
    }
    std::string first_error;
    for (const AccuracyProblem& problem : result.problems) {
        if (problem.severity == AccuracySeverity::error) {
            first_error = problem.message;
            break;
        }
    }
    if (options.accuracy != AccuracyMode::enforce) {
        // Said as it would be where enforced, so that nothing is hidden.
        append_sentence(report.message, "accuracy error (not enforced) " + accuracy_codes(report) +
                                            ": " + first_error);
        return;
    }
    // Programmed into a device, this image would mis-calibrate it.
    report.status = UnitStatus::inaccurate;
    report.message = "accuracy error " + accuracy_codes(report) + ": " + first_error;
}

bool not_judged(const UnitReport& report) {
    return !report.judged &&
           (report.status == UnitStatus::no_hex || report.status == UnitStatus::hex_unreadable);
}

std::string accuracy_codes(const UnitReport& report) {
    std::string codes;
    for (const AccuracyProblem& problem : report.accuracy_problems) {
        add_code(codes, accuracy_code_name(problem.code));
    }
    return codes;
}

void keep_input_bytes(InputBytes& kept, InputFile& crf, InputFile& crt) {
    kept.crf_whole = is_whole_file(crf);
    kept.crt_whole = is_whole_file(crt);
    kept.crf = kept.crf_whole ? std::move(crf.bytes) : std::string();
    kept.crt = kept.crt_whole ? std::move(crt.bytes) : std::string();
}

void note_unit_inputs(UnitReport& report, const char* base_name, ReadStatus read_status,
                      bool crt_read_failed, const BatchOptions& options) {
    if (options.inputs == InputsMode::off) {
        return;
    }
    char path[NAME_BUFFER_SIZE];
    form_file_name(path, base_name, ".CRF");
    InputFile crf = load_input_file(path);
    form_file_name(path, base_name, ".CRT");
    InputFile crt = load_input_file(path);
    note_unit_inputs(report, crf, crt, read_status, crt_read_failed, options);
    keep_input_bytes(report.input_bytes, crf, crt);
}

void note_unit_inputs(UnitReport& report, const InputFile& crf, const InputFile& crt,
                      ReadStatus read_status, bool crt_read_failed, const BatchOptions& options) {
    if (options.inputs == InputsMode::off) {
        return;
    }
    report.input_notes = reading_notes(crf, crt);
    report.inputs_noted = true;
    if (read_status != READ_OK) {
        // What morbelt said, and why, where the notes can tell.
        report.message = with_explanation(
            report.message,
            explain_read_failure(crf, crt, report.input_notes,
                                 crt_read_failed ? CoefficientFile::crt : CoefficientFile::crf,
                                 read_status));
    }
    const ReadingNote* first_error = nullptr;
    for (const ReadingNote& note : report.input_notes) {
        if (note.severity == NoteSeverity::warning) {
            report.warnings.emplace_back(note.code);
        } else if (first_error == nullptr) {
            first_error = &note;
        }
    }
    const bool was_inaccurate = report.status == UnitStatus::inaccurate;
    if (first_error == nullptr || !(judged_ok_so_far(report.status) || was_inaccurate)) {
        return;
    }
    if (options.inputs != InputsMode::enforce) {
        append_sentence(report.message, "input error (not enforced) " + input_codes(report) + ": " +
                                            first_error->message);
        return;
    }
    // What the device would get is not what the technician wrote; an
    // inaccurate image most likely comes from it, so that is left unsaid.
    // What else was said (an accuracy error not enforced) stays.
    std::string told = "input error " + input_codes(report) + ": " + first_error->message;
    if (!was_inaccurate) {
        append_sentence(told, report.message);
    }
    report.status = UnitStatus::suspect_input;
    report.message = told;
}

std::string input_codes(const UnitReport& report) {
    std::string codes;
    for (const ReadingNote& note : report.input_notes) {
        if (note.severity == NoteSeverity::error) {
            add_code(codes, note.code);
        }
    }
    return codes;
}

void note_stale_hex(UnitReport& report, const std::string& hex_name) {
    if (entry_kind(hex_name, true) != EntryKind::file) {
        return;
    }
    // A programmer could still load it, for a unit whose files say otherwise.
    report.stale_hex = report.unit.folder + hex_name;
    report.stale_hex_sha256 = sha256_of_file(hex_name);
    append_sentence(report.message,
                    hex_name + " from an earlier run is left in place and is out of date");
}

} // namespace morbelt
