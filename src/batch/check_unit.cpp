#include "batch/check_unit.h"

#include <cstring>
#include <vector>

#include "batch/unit_judgements.h"
#include "driver/base_name.h"
#include "driver/convert_unit.h"
#include "fingerprint/sha256.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "verify/hex_reader.h"
#include "verify/source_compare.h"

namespace morbelt {

namespace {

// The status of the unit's HEX file against the image its CRF and CRT give;
// hex receives the file's image when it reads whole.
void compare_hex(UnitReport& report, const char* base_name, HexImage& hex) {
    const std::string hex_name = resolve_file_name((report.unit.name + ".HEX").c_str());
    if (entry_kind(hex_name, true) == EntryKind::missing) {
        report.status = UnitStatus::no_hex;
        report.message = hex_name + " does not exist";
        return;
    }
    report.hex_file = report.unit.folder + hex_name;
    report.hex_sha256 = sha256_of_file(hex_name);
    Problems problems;
    std::vector<unsigned char> data;
    if (read_hex_file(hex_name.c_str(), data, problems)) {
        hex = read_intel_hex(data.data(), data.size(), problems);
    }
    if (!problems.empty() || !hex.complete) {
        hex.complete = false;
        report.status = UnitStatus::hex_unreadable;
        report.message = problems.empty() ? hex_name + " does not give the whole image"
                                          : hex_name + ": " + problems.front().text;
        return;
    }
    SourceImage source;
    source.ok = true;
    source.label = std::string(base_name) + ".CRF/" + base_name + ".CRT";
    std::memcpy(source.bytes, report.image, sizeof source.bytes);
    Problems differences;
    compare_with_source(hex.bytes, source, differences);
    if (!differences.empty()) {
        report.status = UnitStatus::differs;
        report.message = hex_name + ": " + differences.front().text;
        return;
    }
    report.status = UnitStatus::matches;
    report.verified = true;
}

} // namespace

UnitReport check_unit(const Unit& unit, const BatchOptions& options) {
    UnitReport report;
    if (report_unrunnable(unit, report)) {
        return report;
    }
    char base_name[NAME_BUFFER_SIZE];
    base_name_of(unit.name.c_str(), base_name);
    const InUnitFolder in_folder(unit.folder);

    // The image the files give, read and built as morbelt would; nothing is
    // written, not even a log.
    const UnitOutcome outcome = dry_run_unit(base_name);
    if (!outcome.has_image) {
        report.message = outcome.message;
        note_unit_inputs(report, base_name, outcome.read_status, outcome.crt_read_failed, options);
        // The HEX beside it cannot be checked against files that do not read.
        note_stale_hex(report, resolve_file_name((unit.name + ".HEX").c_str()));
        return report;
    }
    report.has_image = true;
    std::memcpy(report.image, outcome.image, sizeof report.image);
    report.warnings = image_warnings(outcome.image);
    HexImage hex;
    compare_hex(report, base_name, hex);
    // What would be programmed is the file, where it reads whole.
    judge_unit_accuracy(report, outcome.analog, hex.complete ? hex.bytes : outcome.image, options);
    note_unit_inputs(report, base_name, READ_OK, false, options);
    return report;
}

} // namespace morbelt
