#include "batch/run_unit.h"

#include "batch/unit_judgements.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "driver/base_name.h"
#include "driver/convert_unit.h"
#include "fingerprint/sha256.h"
#include "platform/clock_text.h"
#include "platform/file_names.h"
#include "platform/native_name.h"
#include "verify/hex_reader.h"
#include "verify/image_checks.h"

namespace morbelt {

namespace {

std::string resolved(const std::string& name, const char* extension) {
    return resolve_file_name((name + extension).c_str());
}

// The key of a file not yet made: its folder's identity and its name, so
// that one folder reached by two names (a link to it) is one folder.
std::string planned_key(const std::string& name) {
    const std::size_t last = last_component(name);
    const std::string folder = name.substr(0, last);
    FileId id;
    if (!file_id(folder.empty() ? std::string(".") : folder, id)) {
        return "path:" + in_working_folder(name);
    }
    return std::to_string(id.device) + ":" + std::to_string(id.index) + "/" + name.substr(last);
}

// The unit of the batch that wrote the file name leads to (in a dry run:
// would have written it), or "".
std::string writer_of(const WrittenFiles& written, const std::string& name) {
    FileId id;
    if (file_id(name, id)) {
        const auto found = written.files.find({id.device, id.index});
        if (found != written.files.end()) {
            return found->second;
        }
    }
    const auto planned = written.planned.find(planned_key(name));
    return planned == written.planned.end() ? std::string() : planned->second;
}

// Records that writer wrote the file name, whose identity is id (in a dry run:
// would have written it; id is then known only when the file exists).
void note_written(WrittenFiles& written, const std::string& name, const FileId& id,
                  const std::string& writer, bool dry_run) {
    if (!dry_run || entry_kind(name, true) != EntryKind::missing) {
        written.files.emplace(std::make_pair(id.device, id.index), writer);
        return;
    }
    // Later names resolve as if the file had been created.
    note_file_created(name);
    written.planned.emplace(planned_key(name), writer);
}

} // namespace

InUnitFolder::InUnitFolder(const std::string& folder) {
    set_working_folder(folder);
}

InUnitFolder::~InUnitFolder() {
    set_working_folder("");
}

UnitReport not_started_report(const Unit& unit) {
    UnitReport report;
    report.unit = unit;
    report.status = UnitStatus::not_started;
    return report;
}

bool report_unrunnable(const Unit& unit, UnitReport& report) {
    report = UnitReport{};
    report.unit = unit;
    if (!unit.failure.empty()) {
        report.message = unit.failure;
        return true;
    }
    if (!unit.skip_reason.empty()) {
        report.status = UnitStatus::skipped;
        report.message = unit.skip_reason;
        return true;
    }
    // The limits of morbelt's name buffers: the unit's name is its argument.
    char base_name[NAME_BUFFER_SIZE];
    if (!base_name_of(unit.name.c_str(), base_name)) {
        report.message = NAME_TOO_LONG;
        return true;
    }
    return false;
}

std::vector<std::string> image_warnings(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    Problems warnings;
    check_cal_date(image, warnings);
    std::vector<std::string> codes;
    for (const Problem& warning : warnings) {
        codes.push_back(warning.code.empty() ? "warning" : warning.code);
    }
    return codes;
}

std::string verify_written_hex(const std::string& hex_name,
                               const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    Problems problems;
    std::vector<unsigned char> data;
    if (!read_hex_file(hex_name.c_str(), data, problems)) {
        return problems.empty() ? "cannot read " + hex_name : problems.front().text;
    }
    const HexImage hex = read_intel_hex(data.data(), data.size(), problems);
    if (problems.empty()) {
        check_image_checksum(hex.bytes, problems);
        check_fixed_fields(hex.bytes, problems);
    }
    if (!problems.empty()) {
        return hex_name + ": " + problems.front().text;
    }
    for (std::size_t i = 0; i < DIGITAL_IMAGE_SIZE; ++i) {
        if (hex.bytes[i] != image[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "byte 0x%02X is %02X, the image built has %02X",
                          static_cast<unsigned>(i), static_cast<unsigned>(hex.bytes[i]),
                          static_cast<unsigned>(image[i]));
            return hex_name + ": " + text;
        }
    }
    return {};
}

bool counts_as_failed(UnitStatus status) {
    return status != UnitStatus::converted && status != UnitStatus::skipped &&
           status != UnitStatus::matches && status != UnitStatus::not_started;
}

const char* status_word(UnitStatus status) {
    switch (status) {
    case UnitStatus::converted:
        return "converted";
    case UnitStatus::inaccurate:
        return "inaccurate";
    case UnitStatus::suspect_input:
        return "suspect-input";
    case UnitStatus::converted_without_log:
        return "converted-without-log";
    case UnitStatus::not_started:
        return "not-started";
    case UnitStatus::matches:
        return "matches";
    case UnitStatus::differs:
        return "differs";
    case UnitStatus::no_hex:
        return "no-hex";
    case UnitStatus::hex_unreadable:
        return "hex-unreadable";
    case UnitStatus::skipped:
        return "skipped";
    case UnitStatus::verify_failed:
        return "verify-failed";
    case UnitStatus::failed:
        break;
    }
    return "failed";
}

namespace {

// What writing the unit's files gave: converted, failed or verify-failed.
// Returns the sentence of a LOG that could not be written beside a new HEX,
// or "": it is said only once every check has had its say.
std::string record_files(UnitReport& report, const UnitOutcome& outcome,
                         const BatchOptions& options, WrittenFiles& written,
                         const std::string& log_name, const std::string& hex_name) {
    const Unit& unit = report.unit;
    const std::string label = unit_label(unit);
    report.status = outcome.converted ? UnitStatus::converted : UnitStatus::failed;
    report.message = outcome.message;
    if (outcome.log_written) {
        report.log_file = unit.folder + log_name;
        note_written(written, log_name, outcome.log_id, label, options.dry_run);
    }
    if (outcome.hex_is_log) {
        report.message += " (" + hex_name + " and " + log_name + " are one file)";
    }
    if (!outcome.converted) {
        return {};
    }
    report.hex_file = unit.folder + hex_name;
    note_written(written, hex_name, outcome.hex_id, label, options.dry_run);
    if (!options.dry_run) {
        report.converted_utc = utc_timestamp(std::time(nullptr));
        // Of the file as it is on the disk: what a programmer will load.
        report.hex_sha256 = sha256_of_file(hex_name);
    }
    if (options.verify) {
        const std::string problem = verify_written_hex(hex_name, outcome.image);
        if (problem.empty()) {
            report.verified = true;
        } else {
            report.status = UnitStatus::verify_failed;
            report.message = problem;
        }
    }
    if (!outcome.log_failed) {
        return {};
    }
    // The HEX is new, so an earlier log beside it no longer tells its story.
    const bool earlier = entry_kind(log_name) != EntryKind::missing;
    if (options.dry_run) {
        return log_name + " cannot be written" +
               (earlier ? ", so the " + log_name + " there would be left from an earlier run" : "");
    }
    return "Failed to write " + log_name + " (" + hex_name + " was written" +
           (earlier ? "; the " + log_name + " there is from an earlier run)" : ")");
}

// A LOG that could not be written is said whatever else became of the unit.
// A unit that converted is converted-without-log, and its message starts
// with the LOG; one that a check failed keeps that status, the more serious
// fault, and its message names the LOG after it.
void note_lost_log(UnitReport& report, const std::string& sentence) {
    if (report.status != UnitStatus::converted) {
        report.message += report.message.empty() ? sentence : "; " + sentence;
        return;
    }
    report.status = UnitStatus::converted_without_log;
    report.message = report.message.empty() ? sentence : sentence + "; " + report.message;
}

} // namespace

UnitReport run_unit(const Unit& unit, const BatchOptions& options, WrittenFiles& written,
                    const ReplaceSeam* seam) {
    UnitReport report;
    if (report_unrunnable(unit, report)) {
        return report;
    }
    char base_name[NAME_BUFFER_SIZE];
    base_name_of(unit.name.c_str(), base_name);
    const InUnitFolder in_folder(unit.folder);
    const std::string log_name = resolved(unit.name, ".LOG");
    const std::string hex_name = resolved(unit.name, ".HEX");

    for (const std::string& name : {log_name, hex_name}) {
        const std::string writer = writer_of(written, name);
        if (!writer.empty()) {
            report.message = "Would replace ";
            report.message += name;
            report.message += ", which ";
            report.message += writer;
            report.message += " wrote in this batch";
            return report;
        }
    }

    const UnitOutcome outcome =
        options.dry_run ? dry_run_unit(base_name) : convert_unit(base_name, nullptr, seam);
    const std::string lost_log =
        record_files(report, outcome, options, written, log_name, hex_name);
    report.has_image = outcome.has_image;
    std::memcpy(report.image, outcome.image, sizeof report.image);
    if (outcome.has_image) {
        report.warnings = image_warnings(outcome.image);
        // The files are as morbelt writes them, whatever the judgements say.
        judge_unit_accuracy(report, outcome.analog, outcome.image, options);
    }
    note_unit_inputs(report, base_name, outcome.read_status, outcome.crt_read_failed, options);
    if (!lost_log.empty()) {
        note_lost_log(report, lost_log);
    }
    if (report.status == UnitStatus::failed) {
        note_stale_hex(report, hex_name);
    }
    return report;
}

} // namespace morbelt
