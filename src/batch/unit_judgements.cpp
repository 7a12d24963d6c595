#include "batch/unit_judgements.h"

#include "accuracy/accuracy_svg.h"

namespace morbelt {

namespace {

bool judged_ok_so_far(UnitStatus status) {
    return status == UnitStatus::converted || status == UnitStatus::converted_without_log ||
           status == UnitStatus::matches;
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
    if (options.draw_error_maps && result.verdict != AccuracyVerdict::pass) {
        report.error_map_svg = accuracy_svg(result);
    }
    if (result.verdict != AccuracyVerdict::error || options.accuracy != AccuracyMode::enforce ||
        !judged_ok_so_far(report.status)) {
        return;
    }
    // Programmed into a device, this image would mis-calibrate it.
    report.status = UnitStatus::inaccurate;
    std::string first_error;
    for (const AccuracyProblem& problem : result.problems) {
        if (problem.severity == AccuracySeverity::error) {
            first_error = problem.message;
            break;
        }
    }
    report.message = "accuracy error " + accuracy_codes(report) + ": " + first_error;
}

std::string accuracy_codes(const UnitReport& report) {
    std::string codes;
    for (const AccuracyProblem& problem : report.accuracy_problems) {
        // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict
        // in the insert that "literal" + std::string makes.
        if (!codes.empty()) {
            codes += ' ';
        }
        codes += accuracy_code_name(problem.code);
    }
    return codes;
}

} // namespace morbelt
