#include "verify/verify_report.h"

#include <vector>

namespace morbelt {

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
    if (read_hex_file(path, data, report.read_errors)) {
        check_hex_data(data.data(), data.size(), report);
    }
}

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

void judge_report_accuracy(const SourceImage& source, const AccuracyTolerance& tolerance,
                           VerifyReport& report) {
    if (report.accuracy_mode == AccuracyMode::off || !source.ok || !report.hex.complete) {
        return;
    }
    report.accuracy = judge_accuracy(source.analog, report.hex.bytes, tolerance);
    report.accuracy_judged = true;
}

int error_count(const VerifyReport& report) {
    return static_cast<int>(report.read_errors.size() + report.checksum_errors.size() +
                            report.fixed_field_errors.size() + report.source_errors.size() +
                            report.differences.size());
}

int warning_count(const VerifyReport& report) {
    return static_cast<int>(report.date_warnings.size());
}

bool accuracy_fails(const VerifyReport& report) {
    return report.accuracy_judged && report.accuracy_mode == AccuracyMode::enforce &&
           report.accuracy.verdict == AccuracyVerdict::error;
}

bool report_fails(const VerifyReport& report) {
    return error_count(report) != 0 || accuracy_fails(report);
}

} // namespace morbelt
