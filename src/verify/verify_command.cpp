/*
 * Runs the morbelt-verify command: reads the options, has the HEX file checked and, with NAME,
 * compared and judged, and prints the outcome. run_verify fills one VerifyReport step by step, and
 * the functions that print only read it, so text, JSON and exit status rest on the same findings.
 * The plot is the one file written, and it is made before the report is printed so that its
 * failure can be reported too. Wrong usage ends the run with status 2 before the HEX file is read.
 */
#include "verify/verify_command.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "accuracy/accuracy_svg.h"
#include "driver/dumps.h"
#include "fingerprint/sha256.h"
#include "options/option_parser.h"
#include "platform/console.h"
#include "platform/output_paths.h"
#include "platform/replace_file.h"
#include "verify/image_fields.h"
#include "verify/register_lookup.h"
#include "verify/source_compare.h"
#include "verify/verify_json.h"
#include "verify/verify_report.h"

namespace morbelt {

namespace {

constexpr const char* USAGE =
    "Usage: morbelt-verify [OPTION]... FILE.HEX [NAME]\n"
    "\n"
    "Checks that FILE.HEX is a sound Intel HEX file of a 256-byte calibration\n"
    "image and prints the image in the rows of the run log's digital dump.\n"
    "With NAME, also reads NAME.CRF and NAME.CRT as morbelt does, compares the\n"
    "image they give with the file, field by field, reports every line of theirs\n"
    "that the readers take differently from what it holds, and judges how far\n"
    "the file's integer polynomials depart from the calibration over its rated\n"
    "range. Writes no file but the plot.\n"
    "\n"
    "  --format text            report as lines of text (the default)\n"
    "  --format json            report as one JSON object\n"
    "  --inputs enforce         an error in NAME.CRF or NAME.CRT fails the file\n"
    "                           (the default)\n"
    "  --inputs report          show the notes on NAME.CRF and NAME.CRT, but fail\n"
    "                           nothing by them\n"
    "  --inputs off             make no notes on them\n"
    "  --accuracy enforce       an accuracy error fails the file (the default)\n"
    "  --accuracy report        judge and show, but an accuracy error fails nothing\n"
    "  --accuracy off           no accuracy judgement\n"
    "  --tolerance-p PERCENT_FS largest pressure error that passes, in % of full\n"
    "                           scale (default 0.01)\n"
    "  --tolerance-t UNITS      largest temperature error that passes, in output\n"
    "                           units (default 0.01)\n"
    "  --plot FILE.svg          write a picture of the errors (needs NAME)\n"
    "  --history FILE           the calibration register to consult (default:\n"
    "                           MORBELT_HISTORY, else the user's data folder;\n"
    "                           off for none); read only, never made\n"
    "  --require-current        fail unless the register shows the file's image\n"
    "                           to be the current one of its serial\n"
    "  --help                   print this text and exit\n"
    "  --version                print the version and exit\n"
    "\n"
    "An option's value follows it as the next argument or after '='\n"
    "(--format json, --format=json).\n"
    "\n"
    "Exit status: 0 when every check passes, 1 when any fails, 2 for wrong usage.\n";

// dump_digital_coeffs takes the function that prints its rows; this one has the printf form it
// calls and sends them to standard output.
void print_row(const char* format, ...) MORBELT_PRINTF(1, 2);
void print_row(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void print_problems(const char* severity, const Problems& problems) {
    for (const Problem& problem : problems) {
        std::printf("%s: %s\n", severity, problem.text.c_str());
    }
}

void print_records(const VerifyReport& report) {
    // The summary below claims that each address is given once, which holds only for a file read
    // without a problem, so errors take its place.
    if (!report.read_errors.empty()) {
        print_problems("error", report.read_errors);
        return;
    }
    const HexImage& hex = report.hex;
    std::printf("Records: %d data records give bytes 0000 to 00FF once each; "
                "end-of-file record on line %d",
                hex.data_records, hex.end_record_line);
    const std::vector<int>& start = hex.start_record_lines;
    if (start.size() == 1) {
        std::printf("; start address record ignored (line %d)", start[0]);
    } else if (!start.empty()) {
        std::printf("; start address records ignored (lines %d", start[0]);
        for (std::size_t i = 1; i < start.size(); ++i) {
            std::printf(", %d", start[i]);
        }
        std::printf(")");
    }
    std::printf("\n");
}

// Everything that can be said about the file's image: its checks, its date,
// its dump.
void print_image(const VerifyReport& report) {
    const HexImage& hex = report.hex;
    // "Correct" is printed only when the list of errors is empty; otherwise the list itself is the
    // statement. The byte shown is the image's last, number 255, where the checksum stands.
    if (report.checksum_errors.empty()) {
        std::printf("Image checksum: %02X, correct\n", hex.bytes[DIGITAL_IMAGE_SIZE - 1]);
    }
    print_problems("error", report.checksum_errors);
    if (report.fixed_field_errors.empty()) {
        std::printf("Fixed fields: correct\n");
    }
    print_problems("error", report.fixed_field_errors);
    if (report.date.valid) {
        std::printf("Calibration date: %s\n", report.date.text.c_str());
    }
    print_problems("warning", report.date_warnings);
    // The bytes are in file order, and the dump takes its numbers in host order, so they are
    // converted first.
    dump_digital_coeffs(to_host_image(hex.bytes), print_row);
}

void print_source(const VerifyReport& report) {
    print_problems("error", report.source_errors);
    // Without a source image there is nothing to compare, and saying "matches" or "differs" would
    // be false.
    if (!report.source_errors.empty()) {
        return;
    }
    const char* label = report.source_label.c_str();
    // Tested before the differences: their list is also empty when no comparison was made, and
    // would read as a match.
    if (!report.compared) {
        std::printf("Not compared with %s: the file does not give the whole image\n", label);
        return;
    }
    if (report.differences.empty()) {
        std::printf("Matches %s\n", label);
        return;
    }
    std::printf("Differs from %s in %d field%s:\n", label,
                static_cast<int>(report.differences.size()),
                report.differences.size() == 1 ? "" : "s");
    print_problems("error", report.differences);
}

// The reading notes, one a line, after the comparison.
void print_input_notes(const VerifyReport& report) {
    for (const ReadingNote& note : report.input_notes) {
        // Each note brings its own severity, where print_problems gives one word to a whole list.
        std::printf("%s: %s\n", severity_name(note.severity), note.message.c_str());
    }
}

// The accuracy section: the verdict, both figures with their bounds and
// tolerances, and every problem with its code.
void print_accuracy(const VerifyReport& report) {
    if (report.accuracy_mode == AccuracyMode::off) {
        std::printf("Accuracy: not judged (--accuracy off)\n");
        return;
    }
    if (!report.accuracy_judged) {
        // Both reasons can hold at once; the unreadable coefficient files are then the one named.
        std::printf("Accuracy: not judged: %s\n", !report.source_errors.empty()
                                                      ? "the coefficient files could not be read"
                                                      : "the file does not give the whole image");
        return;
    }
    const AccuracyResult& a = report.accuracy;
    // The remark is added only where it matters, on an error that the report mode keeps from
    // failing the file. A pass or a warning is shown alike in both modes.
    std::printf("Accuracy against %s: %s%s\n", report.source_label.c_str(),
                accuracy_verdict_name(a.verdict),
                report.accuracy_mode == AccuracyMode::report && a.verdict == AccuracyVerdict::error
                    ? " (reported only: --accuracy report)"
                    : "");
    // The flag guards both lines of the figure, so that values which were never computed are not
    // printed as if they were results. Pressure and temperature have separate flags, and one can
    // be shown without the other.
    if (a.has_pressure_error) {
        std::printf("  Pressure error: %.3g units, %.3g %% FS, at T = %g, P = %g\n",
                    a.pressure_error, a.pressure_error_percent_fs, a.pressure_error_temperature,
                    a.pressure_error_pressure);
        std::printf("  Pressure rounding bound: %.3g units, %.3g %% FS; tolerance %g %% FS\n",
                    a.pressure_bound, a.pressure_bound_percent_fs, a.tolerance.pressure_percent_fs);
    } else {
        std::printf("  Pressure error: not computed\n");
    }
    if (a.has_temperature_error) {
        std::printf("  Temperature error: %.3g, at T = %g\n", a.temperature_error,
                    a.temperature_error_temperature);
        std::printf("  Temperature rounding bound: %.3g; tolerance %g\n", a.temperature_bound,
                    a.tolerance.temperature);
    } else {
        std::printf("  Temperature error: not computed\n");
    }
    // The grid has as many pressures as temperatures, so the same number is printed twice.
    std::printf("  Grid: %d temperatures by %d pressures over the rated range\n", a.grid, a.grid);
    for (const AccuracyProblem& problem : a.problems) {
        std::printf("accuracy %s %s: %s\n", accuracy_severity_name(problem.severity),
                    accuracy_code_name(problem.code), problem.message.c_str());
    }
}

void print_verdict(const VerifyReport& report) {
    // The counts are for show; whether the file fails is decided by report_fails, which the exit
    // status uses as well. A line may read "A.HEX: FAILED, 2 errors, 1 warning", and a verified
    // file can still carry warnings.
    const int errors = error_count(report);
    const int warnings = warning_count(report);
    std::printf("%s: %s", report.file.c_str(), report_fails(report) ? "FAILED" : "verified");
    if (errors != 0) {
        std::printf(", %d error%s", errors, errors == 1 ? "" : "s");
    }
    if (warnings != 0) {
        std::printf(", %d warning%s", warnings, warnings == 1 ? "" : "s");
    }
    // In report mode the errors of the input notes fail nothing, so they are counted apart and
    // named as not enforced. In the other modes this is 0 and the words are left out.
    const int not_enforced =
        report.inputs == InputsMode::report ? error_count(report.input_notes) : 0;
    if (not_enforced != 0) {
        std::printf(", %d input error%s not enforced", not_enforced, not_enforced == 1 ? "" : "s");
    }
    if (report.accuracy_judged && report.accuracy.verdict != AccuracyVerdict::pass) {
        std::printf(", accuracy %s", accuracy_verdict_name(report.accuracy.verdict));
        // An error verdict that does not fail the file is marked, so that "verified" and "accuracy
        // error" on one line do not seem to contradict each other.
        if (report.accuracy.verdict == AccuracyVerdict::error && !accuracy_fails(report)) {
            std::printf(" (not enforced)");
        }
    }
    std::printf("\n");
}

// The register's word on the file, when a register was consulted, and what
// it costs the file.
void print_register(const VerifyReport& report) {
    const RegisterStanding& r = report.register_standing;
    using State = RegisterStanding::State;
    // Put together before the state is looked at, so it must work for an empty standing as well:
    // substr from position 0 is valid even on an empty text. The ten characters kept are the day,
    // without the time.
    const std::string record = " of serial " + r.serial_number + " (record " +
                               std::to_string(r.id) + ", lot " + r.lot + ", " +
                               r.converted_utc.substr(0, 10) + ")";
    const char* const rewritten = r.rewritten ? "; the file was rewritten since" : "";
    // The states none and unreadable print no line of their own; what there is to say of them
    // stands in the warnings and errors below.
    if (r.state == State::current) {
        std::printf("Register: current image%s%s\n", record.c_str(), rewritten);
    } else if (r.state == State::superseded) {
        // look_up_register gives this state only when superseded_by holds a number, so the 0 is
        // merely a fallback.
        std::printf("Register: former image%s, superseded by record %lld%s\n", record.c_str(),
                    static_cast<long long>(r.superseded_by.value_or(0)), rewritten);
    } else if (r.state == State::unknown) {
        std::printf("Register: not in the register\n");
    }
    print_problems("warning", report.register_warnings);
    print_problems("error", report.register_errors);
}

void print_text_report(const VerifyReport& report) {
    print_records(report);
    // An incomplete image has zeros where the file gave nothing, and checks or a dump of it would
    // present them as data.
    if (report.hex.complete) {
        print_image(report);
    }
    if (report.source_given) {
        print_source(report);
        print_input_notes(report);
        print_accuracy(report);
    }
    print_problems("error", report.plot_errors);
    // What QA compares with the lot's record and with the file programmed.
    if (!report.sha256.empty()) {
        std::printf("SHA-256: %s\n", report.sha256.c_str());
    }
    print_register(report);
    // Comes last so that the outcome stands at the end, below the findings it rests on.
    print_verdict(report);
}

// The argument is printed straight after the complaint, so a complaint that is followed by a value
// ends in a space. Returns the status for wrong usage, so that a caller can report and leave in
// one statement.
int usage_error(const char* complaint, const char* argument) {
    if (complaint != nullptr) {
        std::fprintf(stderr, "morbelt-verify: %s%s\n", complaint, argument);
    }
    std::fprintf(stderr, "%s", USAGE);
    return 2;
}

// Why the picture may not go to path, or "": the rules that morbelt-batch
// applies to its manifest and report, with the file checked and the unit's
// four files protected, so a mistyped --plot never replaces one of them.
std::string refused_plot_path(const std::string& path, const std::string& hex_file,
                              const std::string& name) {
    ProtectedFiles files;
    files.writer = "morbelt-verify";
    files.relation = "a file of the unit checked";
    files.names.push_back(hex_file);
    char base_name[NAME_BUFFER_SIZE];
    // A name too long to form file names adds none to the list. build_source_image refuses such a
    // name by the same function, so no coefficient files are read under it.
    if (verify_base_name(name.c_str(), base_name)) {
        for (const char* ending : UNIT_FILE_ENDINGS) {
            files.names.push_back(base_name + std::string(ending));
        }
    }
    return refused_output_path(path, files);
}

// The picture of the judged unit, written whole or not at all. False, with
// the reason on standard error and among the report's errors, when it could
// not be.
bool write_plot(const std::string& path, VerifyReport& report) {
    std::string failure;
    // Nothing is touched in this case, so a picture from an earlier run stays at the path, and the
    // message says that it was not written anew.
    if (!report.accuracy_judged) {
        failure = path + " not written: the accuracy was not judged";
    } else {
        const std::string svg = accuracy_svg(report.accuracy) + "\n";
        // The length is passed along with the data, and the picture is complete in memory before
        // the file is replaced.
        if (!replace_file(path.c_str(), svg.data(), svg.size())) {
            failure = "cannot write " + path;
        }
    }
    if (failure.empty()) {
        return true;
    }
    std::fprintf(stderr, "morbelt-verify: %s\n", failure.c_str());
    Problem problem;
    problem.text = failure;
    // print_text_report shows this list, so the function has to run before the report is printed.
    report.plot_errors.push_back(problem);
    return false;
}

} // namespace

int run_verify(int argc, char** argv) {
    // The second entry names the option's value; the options that take none have a null pointer
    // there.
    const std::vector<OptionRule> rules = {
        {"--format", "FORMAT"},          {"--inputs", "MODE"},           {"--accuracy", "MODE"},
        {"--tolerance-p", "PERCENT_FS"}, {"--tolerance-t", "UNITS"},     {"--plot", "FILE"},
        {"--history", "FILE"},           {"--require-current", nullptr}, {"--help", nullptr},
        {"--version", nullptr},
    };
    const ParsedArguments parsed = parse_arguments(argc, argv, rules);
    if (!parsed.error.empty()) {
        return usage_error(parsed.error.c_str(), "");
    }
    bool json = false;
    InputsMode inputs = InputsMode::enforce;
    AccuracyMode mode = AccuracyMode::enforce;
    AccuracyTolerance tolerance;
    std::string plot;
    std::string history_value;
    // Null means that --history was not given, which look_up_register tells apart from any value
    // given. The text lives outside the loop because the pointer is used long after it.
    const std::string* history = nullptr;
    bool require_current = false;
    // Options take effect in the order given, so the last of a repeated one counts. --help and
    // --version end the run when they are reached: after "--format xml" a later --help is not
    // seen, as the unknown format has already returned.
    for (const ParsedOption& option : parsed.options) {
        const char* value = option.value.c_str();
        if (option.name == "--help") {
            std::printf("%s", USAGE);
            return 0;
        }
        if (option.name == "--version") {
            std::printf("morbelt-verify %s\n", MORBELT_VERSION);
            return 0;
        }
        if (option.name == "--format") {
            if (option.value == "json") {
                json = true;
            } else if (option.value == "text") {
                json = false;
            } else {
                return usage_error("unknown format ", value);
            }
        } else if (option.name == "--accuracy") {
            // The parser stores the mode through its second argument and returns false for a word
            // it does not know.
            if (!parse_accuracy_mode(value, mode)) {
                return usage_error("unknown accuracy mode ", value);
            }
        } else if (option.name == "--tolerance-p") {
            // The tolerances have their own parser, which refuses what is not a positive number;
            // an option not given leaves the default of AccuracyTolerance.
            if (!parse_tolerance(value, tolerance.pressure_percent_fs)) {
                return usage_error("--tolerance-p needs a positive number, not ", value);
            }
        } else if (option.name == "--tolerance-t") {
            if (!parse_tolerance(value, tolerance.temperature)) {
                return usage_error("--tolerance-t needs a positive number, not ", value);
            }
        } else if (option.name == "--plot") {
            plot = option.value;
        } else if (option.name == "--history") {
            history_value = option.value;
            history = &history_value;
        } else if (option.name == "--require-current") {
            require_current = true;
        } else if (option.name == "--inputs") {
            if (!parse_inputs_mode(value, inputs)) {
                return usage_error("unknown inputs mode ", value);
            }
        }
    }
    const std::vector<std::string>& operands = parsed.operands;
    // One operand is the HEX file alone, two add NAME. This comes after the options, so --help and
    // --version work without a file.
    if (operands.empty() || operands.size() > 2) {
        return usage_error(operands.empty() ? "no HEX file given" : "too many arguments", "");
    }
    // Also guards the use of operands[1] in the check of the plot's path further down.
    if (!plot.empty() && operands.size() != 2) {
        return usage_error("--plot needs NAME: the picture is of the accuracy against "
                           "NAME.CRF and NAME.CRT",
                           "");
    }
    // Only off is refused: in report mode the accuracy is still judged, and there is something to
    // draw.
    if (!plot.empty() && mode == AccuracyMode::off) {
        return usage_error("--plot needs the accuracy judgement, which --accuracy off skips", "");
    }
    // Before anything is read: a refused picture costs nothing and writes nothing.
    if (!plot.empty()) {
        const std::string refused = refused_plot_path(plot, operands[0], operands[1]);
        if (!refused.empty()) {
            // The usage text is not printed here, as the options were well formed and only the
            // path was refused; the status is still 2.
            std::fprintf(stderr, "morbelt-verify: cannot write the plot %s: %s\n", plot.c_str(),
                         refused.c_str());
            return 2;
        }
    }

    // Called before the report goes out; output_lost, asked at the end, then turns a report that
    // was lost on the way into status 1.
    ignore_broken_pipes();
    VerifyReport report;
    // The modes are stored first because the printing functions and the verdict read them from the
    // report, not from the options.
    report.inputs = inputs;
    report.accuracy_mode = mode;
    // Must come first: the comparison and the accuracy judgement take the file's image from the
    // report that this fills.
    check_hex_file(operands[0].c_str(), report);
    if (operands.size() == 2) {
        // The source image is built once and shared by the comparison, the notes and the accuracy
        // judgement. A failed one is passed on as well, so that its failure reaches the report.
        const SourceImage source = build_source_image(operands[1].c_str());
        compare_report_with_source(source, report);
        note_report_inputs(operands[1].c_str(), source, report);
        judge_report_accuracy(source, tolerance, report);
    }
    // A file that could not be read has nothing to look up.
    if (!report.sha256.empty()) {
        // There are two digests: the one in the report is of the file's bytes, this one of the 256
        // image bytes, by which a record is found even if the file was rewritten. An incomplete
        // image gives an empty text, not the digest of a partly zero one.
        const std::string image_sha256 =
            report.hex.complete ? sha256_hex(sha256_of(report.hex.bytes, sizeof report.hex.bytes))
                                : "";
        note_register_standing(look_up_register(history, report.sha256, image_sha256),
                               require_current, report);
    }
    // With no plot asked for, this is true without calling write_plot, so that it does not count
    // as a failure in the exit status.
    const bool plot_written = plot.empty() || write_plot(plot, report);
    if (json) {
        // Every byte past ASCII is escaped, so the text holds no zero byte.
        std::fputs(format_json_report(report).c_str(), stdout);
    } else {
        print_text_report(report);
        // Said in the text report only, since a further line would make the JSON output more than
        // one object.
        if (!plot.empty() && plot_written) {
            std::printf("Plot written to %s\n", plot.c_str());
        }
    }
    // A report that did not reach its reader is no verdict.
    if (output_lost()) {
        // Goes to standard error, as standard output is the stream that failed.
        std::fprintf(stderr,
                     "morbelt-verify: the report could not be written to standard output\n");
        return 1;
    }
    // The condition covers both tests: a sound file whose plot could not be written gives 1, and 0
    // needs a report that passes and a plot that was written or not asked for.
    return report_fails(report) || !plot_written ? 1 : 0;
}

} // namespace morbelt
