#include "batch/run_unit.h"

#include "batch/set_aside.h"
#include "batch/unit_judgements.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "driver/base_name.h"
#include "driver/convert_unit.h"
#include "fingerprint/sha256.h"
#include "output/intel_hex.h"
#include "platform/clock_text.h"
#include "platform/file_names.h"
#include "platform/held_files.h"
#include "platform/native_name.h"
#include "platform/output_paths.h"
#include "reading_notes/input_file.h"
#include "verify/hex_reader.h"
#include "verify/image_checks.h"

namespace morbelt {

namespace {

std::string resolved(const std::string& name, const char* extension) {
    return resolve_file_name((name + extension).c_str());
}

// The key of a file not yet made: its folder's identity and its name, so
// that one folder reached by two names (a link to it) is one folder.
std::string planned_key(WrittenFiles& written, const std::string& name) {
    const std::size_t last = last_component(name);
    const std::string folder = name.substr(0, last);
    const std::string whole = in_working_folder(folder.empty() ? std::string(".") : folder);
    auto [known, added] = written.folder_keys.try_emplace(whole);
    if (added) {
        FileId id;
        known->second = file_id(folder.empty() ? std::string(".") : folder, id)
                            ? std::to_string(id.device) + ":" + std::to_string(id.index)
                            : "path:" + whole;
    }
    return known->second + "/" + name.substr(last);
}

// The unit of the batch that wrote the file name leads to (in a dry run:
// would have written it), or "".
std::string writer_of(WrittenFiles& written, const std::string& name) {
    // A name that the folder's listing (which knows the batch's own files)
    // lacks in any case holds no file of this batch.
    FileId id;
    if (!listed_as_absent(name) && file_id(name, id)) {
        const auto found = written.files.find({id.device, id.index});
        if (found != written.files.end()) {
            return found->second;
        }
    }
    // Only a dry run and a group plan files; the key costs a look at the folder.
    if (written.planned.empty()) {
        return {};
    }
    const auto planned = written.planned.find(planned_key(written, name));
    if (planned != written.planned.end()) {
        return planned->second;
    }
    // A link to a file of a group whose own thread writes it leads, once
    // that file is in place, to an identity not known here until the group
    // is waited for: a name it leads through tells.
    if (id == FileId{}) {
        return {};
    }
    bool whole = false;
    for (const std::string& hop : link_chain(name, whole)) {
        const auto led_to = written.planned.find(planned_key(written, hop));
        if (led_to != written.planned.end()) {
            return led_to->second;
        }
    }
    return {};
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
    written.planned.emplace(planned_key(written, name), writer);
}

} // namespace

// Each unit looks its folder's identity up afresh, once.
InUnitFolder::InUnitFolder(const std::string& folder) {
    forget_folder_identities();
    set_working_folder(folder);
}

InUnitFolder::~InUnitFolder() {
    set_working_folder("");
    forget_folder_identities();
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

std::string digest_of_read(const std::string& name, const std::vector<unsigned char>& data) {
    return data.size() <= HEX_FILE_LIMIT ? sha256_hex(sha256_of(data.data(), data.size()))
                                         : sha256_of_file(name);
}

std::string verify_written_hex(const std::string& hex_name,
                               const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                               std::string* sha256) {
    Problems problems;
    std::vector<unsigned char> data;
    const bool read = read_hex_file(hex_name.c_str(), data, problems);
    if (sha256 != nullptr) {
        // Of the bytes judged below, so that the digest and the verdict are
        // of one file even when it is replaced meanwhile.
        *sha256 = read ? digest_of_read(hex_name, data) : std::string();
    }
    if (!read) {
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
    case UnitStatus::orphan_hex:
        return "orphan-hex";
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
// written_name is the file the image went to (NAME.HEX, or the name it was
// set aside under). Returns the sentence of a LOG that could not be written
// beside a new HEX, or "": it is said only once every check has had its say.
std::string record_files(UnitReport& report, const UnitOutcome& outcome,
                         const BatchOptions& options, WrittenFiles& written,
                         const std::string& log_name, const std::string& written_name) {
    const Unit& unit = report.unit;
    const std::string label = unit_label(unit);
    report.status = outcome.converted ? UnitStatus::converted : UnitStatus::failed;
    report.message = outcome.message;
    if (outcome.log_written) {
        report.log_file = unit.folder + log_name;
        note_written(written, log_name, outcome.log_id, label, options.dry_run);
    }
    if (outcome.hex_is_log) {
        report.message += " (" + written_name + " and " + log_name + " are one file)";
    }
    if (!outcome.converted) {
        return {};
    }
    report.hex_file = unit.folder + written_name;
    note_written(written, written_name, outcome.hex_id, label, options.dry_run);
    if (!options.dry_run) {
        report.converted_utc = utc_timestamp(std::time(nullptr));
    }
    if (options.verify) {
        const std::string problem =
            verify_written_hex(written_name, outcome.image, &report.hex_sha256);
        if (problem.empty()) {
            report.verified = true;
        } else {
            report.status = UnitStatus::verify_failed;
            report.message = problem;
        }
    } else if (!options.dry_run) {
        // Of the bytes just made durable as the file: what a programmer will
        // load, without reading them back.
        char text[INTEL_HEX_SIZE];
        format_intel_hex(outcome.image, text);
        report.hex_sha256 = sha256_hex(sha256_of(text, sizeof text));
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
    return "Failed to write " + log_name + " (" + written_name + " was written" +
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

bool is_rejected(UnitStatus status) {
    return status == UnitStatus::inaccurate || status == UnitStatus::suspect_input;
}

// The judgements of a unit whose image was built, as if it converted: its
// status then says whether an enforced judgement rejects the image.
void judge_image(UnitReport& report, const AnalogCoeffs& as_read,
                 const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], const BatchOptions& options,
                 const UnitInputs& inputs) {
    report.warnings = image_warnings(image);
    // The files are as morbelt writes them, whatever the judgements say.
    judge_unit_accuracy(report, as_read, image, options);
    note_unit_inputs(report, inputs.crf, inputs.crt, READ_OK, false, options);
}

// The judgements made while the unit converts, before its image is written.
struct Judging {
    UnitReport verdict; // the judgements' fields, of a unit taken to convert
    const BatchOptions* options = nullptr;
    const UnitInputs* inputs = nullptr;
    bool done = false;
};

// The unit's CRF and CRT, read once each, as the readers name them.
void read_inputs(UnitInputs& inputs, const char* base_name) {
    char path[NAME_BUFFER_SIZE];
    form_file_name(path, base_name, ".CRF");
    inputs.crf = load_input_file(path);
    form_file_name(path, base_name, ".CRT");
    inputs.crt = load_input_file(path);
}

// While the unit converts, its files as read stand in for the disk: the
// conversion reads what the notes read. A file only partly read (longer
// than the notes take, or a read that failed) is read from the disk, as
// morbelt reads it.
struct HeldInputs {
    explicit HeldInputs(const UnitInputs& inputs) {
        std::vector<HeldFile> files;
        for (const InputFile* input : {&inputs.crf, &inputs.crt}) {
            if (!input->opened || is_whole_file(*input)) {
                files.push_back(HeldFile{input->name, input->opened, &input->bytes});
            }
        }
        hold_files(std::move(files));
    }
    ~HeldInputs() { hold_files({}); }
    HeldInputs(const HeldInputs&) = delete;
    HeldInputs& operator=(const HeldInputs&) = delete;
};

// Where the image goes: NAME.HEX, or NAME.HEX.rejected for an image that an
// enforced judgement rejects, so that NAME.HEX never holds it.
std::string place_image(void* context, const char* hex_name, const AnalogCoeffs& as_read,
                        const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    Judging& judging = *static_cast<Judging*>(context);
    judging.verdict.status = UnitStatus::converted;
    judge_image(judging.verdict, as_read, image, *judging.options, *judging.inputs);
    judging.done = true;
    if (!is_rejected(judging.verdict.status) || judging.options->keep_rejected_hex) {
        return {};
    }
    // Beside the file morbelt would replace, in the case it has on disk.
    return rejected_name(resolve_file_name(hex_name));
}

// The judgements made before the image was written, taken into report: a
// unit whose files were written gets their status and message; one whose
// HEX was not written keeps its failure and gets their figures and notes.
void take_judgements(UnitReport& report, UnitReport& verdict) {
    if (report.status == UnitStatus::converted) {
        report.status = verdict.status;
        report.message = std::move(verdict.message);
    }
    report.warnings = std::move(verdict.warnings);
    report.judged = verdict.judged;
    report.accuracy = verdict.accuracy;
    report.has_pressure_error = verdict.has_pressure_error;
    report.pressure_error_percent_fs = verdict.pressure_error_percent_fs;
    report.has_temperature_error = verdict.has_temperature_error;
    report.temperature_error = verdict.temperature_error;
    report.accuracy_problems = std::move(verdict.accuracy_problems);
    report.error_map_svg = std::move(verdict.error_map_svg);
    report.input_notes = std::move(verdict.input_notes);
    report.inputs_noted = verdict.inputs_noted;
}

void append_sentence(std::string& message, const std::string& sentence) {
    message += message.empty() ? sentence : "; " + sentence;
}

// An earlier NAME.HEX beside a unit that failed or was rejected: set aside
// under a stale name (in a dry run: said that it would be), or named where
// it stays.
void set_aside_earlier(UnitWork& work, const BatchOptions& options, bool hex_is_log) {
    UnitReport& report = work.report;
    const std::string& hex_name = work.hex_name;
    // Only a file could be programmed; a folder of that name is no image.
    if (entry_kind(hex_name, true) != EntryKind::file) {
        return;
    }
    // One file with the LOG: moving it would take the LOG's name from it.
    if (options.keep_rejected_hex || hex_is_log) {
        note_stale_hex(report, hex_name);
        return;
    }
    if (options.dry_run) {
        append_sentence(report.message, hex_name + " from an earlier run would be set aside as " +
                                            free_stale_name(hex_name));
        return;
    }
    const std::string digest = sha256_of_file(hex_name);
    const std::string moved = set_aside_stale(hex_name);
    if (moved.empty()) {
        note_stale_hex(report, hex_name);
        append_sentence(report.message, "it could not be set aside; do not program it");
        return;
    }
    report.stale_hex = report.unit.folder + moved;
    report.stale_hex_sha256 = digest;
    work.stale_asked = true;
    work.set_aside_said =
        hex_name + " from an earlier run is out of date and was set aside as " + moved;
    work.set_aside_failed = "it could not be set aside; do not program it";
    append_sentence(report.message, work.set_aside_said);
}

// Where a rejected image went, said in its message; a HEX that read back
// wrong is set aside as it lies.
void say_where_image_went(UnitWork& work, const BatchOptions& options) {
    UnitReport& report = work.report;
    const std::string& hex_name = work.hex_name;
    const std::string& written_name = work.written_name;
    const std::string& folder = report.unit.folder;
    if (report.status == UnitStatus::verify_failed && written_name == hex_name &&
        !options.keep_rejected_hex && !options.dry_run) {
        const std::string moved = set_aside_rejected(hex_name);
        if (moved.empty()) {
            append_sentence(report.message,
                            hex_name + " could not be set aside; do not program it");
            return;
        }
        report.hex_file = folder + moved;
        work.set_aside_said = "not programmable: the file as written was set aside as " + moved;
        work.set_aside_failed = hex_name + " could not be set aside; do not program it";
        append_sentence(report.message, work.set_aside_said);
        return;
    }
    if (!is_rejected(report.status) || options.keep_rejected_hex || report.hex_file.empty()) {
        return;
    }
    if (options.dry_run) {
        const std::string rejected = rejected_name(hex_name);
        report.hex_file = folder + rejected;
        append_sentence(report.message,
                        "not programmable: its image would be set aside as " + rejected);
        return;
    }
    append_sentence(report.message, "not programmable: its image was set aside as " + written_name);
}

} // namespace

UnitWork start_unit(const Unit& unit, const BatchOptions& options, WrittenFiles& written,
                    const ReplaceSeam* seam) {
    UnitWork work;
    UnitReport& report = work.report;
    if (report_unrunnable(unit, report)) {
        work.finished = true;
        return work;
    }
    base_name_of(unit.name.c_str(), work.base_name);
    const InUnitFolder in_folder(unit.folder);
    work.log_name = resolved(unit.name, ".LOG");
    work.hex_name = resolved(unit.name, ".HEX");

    for (const std::string& name : {work.log_name, work.hex_name}) {
        const std::string writer = writer_of(written, name);
        if (!writer.empty()) {
            report.message = "Would replace ";
            report.message += name;
            report.message += ", which ";
            report.message += writer;
            report.message += " wrote in this batch";
            work.finished = true;
            return work;
        }
    }

    read_inputs(work.inputs, work.base_name);
    Judging judging;
    judging.verdict.unit = unit;
    judging.options = &options;
    judging.inputs = &work.inputs;
    HexPlacement placement;
    placement.choose = place_image;
    placement.context = &judging;
    OutputGroup* const group = joined_output_group();
    const std::size_t first_step = group == nullptr ? 0 : group->steps.size();
    {
        const HeldInputs held(work.inputs);
        work.outcome = options.dry_run ? dry_run_unit(work.base_name)
                                       : convert_unit(work.base_name, nullptr, seam, &placement);
    }
    work.written_name = placement.chosen.empty() ? work.hex_name : placement.chosen;
    work.judged = judging.done;
    work.verdict = std::move(judging.verdict);
    if (group != nullptr) {
        // Known as this unit's at once, so that a later unit of the group
        // that would replace them is refused as if they were in place.
        const std::string label = unit_label(unit);
        for (std::size_t i = first_step; i < group->steps.size(); ++i) {
            for (const FileId& id : {group->steps[i].file, group->steps[i].replaced}) {
                if (id != FileId{}) {
                    written.files.emplace(std::make_pair(id.device, id.index), label);
                }
            }
        }
        for (const std::string* name : {&work.log_name, &work.written_name}) {
            written.planned.emplace(planned_key(written, *name), label);
        }
    }
    return work;
}

void take_group_outcome(UnitWork& work, std::vector<GroupStep>& steps, std::size_t owner) {
    UnitOutcome& outcome = work.outcome;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        GroupStep& step = steps[i];
        if (step.owner != owner || !step.temporary) {
            continue;
        }
        // A file the group wrote itself is known by its step, and its
        // identity only now; any other by the identity of its temporary.
        const bool hex = i == outcome.hex_step || (outcome.hex_step == NO_STEP && !step.to_write &&
                                                   step.file == outcome.hex_id);
        const bool log = i == outcome.log_step || (outcome.log_step == NO_STEP && !step.to_write &&
                                                   step.file == outcome.log_id);
        if (step.error.empty()) {
            if (hex) {
                outcome.hex_id = step.file;
            } else if (log) {
                outcome.log_id = step.file;
                if (step.to_write) {
                    work.report.input_bytes.log = std::move(step.data);
                    work.report.input_bytes.log_held = true;
                }
            }
            continue;
        }
        if (outcome.converted && hex) {
            outcome.converted = false;
            // Not created or not written: said as a write that failed at once.
            outcome.message = step.unwritten
                                  ? outcome.message_if_unwritten
                                  : "Failed to write " + work.written_name + ": " + step.error;
        } else if (outcome.log_written && log) {
            outcome.log_written = false;
            outcome.log_failed = true;
        }
    }
}

void finish_unit(UnitWork& work, const BatchOptions& options, WrittenFiles& written) {
    if (work.finished) {
        return;
    }
    UnitReport& report = work.report;
    const UnitOutcome& outcome = work.outcome;
    const Unit& unit = report.unit;
    const InUnitFolder in_folder(unit.folder);
    const std::string& hex_name = work.hex_name;
    const std::string& written_name = work.written_name;
    const std::string lost_log =
        record_files(report, outcome, options, written, work.log_name, written_name);
    report.has_image = outcome.has_image;
    std::memcpy(report.image, outcome.image, sizeof report.image);
    if (work.judged) {
        take_judgements(report, work.verdict);
    } else if (outcome.has_image) {
        judge_image(report, outcome.analog, outcome.image, options, work.inputs);
    } else {
        note_unit_inputs(report, work.inputs.crf, work.inputs.crt, outcome.read_status,
                         outcome.crt_read_failed, options);
    }
    // The fingerprints and the record are made of the bytes converted.
    keep_input_bytes(report.input_bytes, work.inputs.crf, work.inputs.crt);
    work.inputs = UnitInputs{};
    if (!lost_log.empty()) {
        note_lost_log(report, lost_log);
    }
    say_where_image_went(work, options);
    // NAME.HEX holds no image of this run: what lies there is out of date.
    if (report.status == UnitStatus::failed || written_name != hex_name ||
        (options.dry_run && is_rejected(report.status) && !options.keep_rejected_hex)) {
        set_aside_earlier(work, options, outcome.hex_is_log);
    }
    report.programmable = !options.dry_run && written_name == hex_name &&
                          (report.status == UnitStatus::converted ||
                           report.status == UnitStatus::converted_without_log);
    work.finished = true;
}

void take_set_aside_outcome(UnitWork& work, const std::vector<GroupStep>& steps,
                            std::size_t owner) {
    for (const GroupStep& step : steps) {
        if (step.owner != owner || step.temporary || step.error.empty() ||
            work.set_aside_said.empty()) {
            continue;
        }
        UnitReport& report = work.report;
        const std::size_t at = report.message.rfind(work.set_aside_said);
        if (at != std::string::npos) {
            report.message.replace(at, work.set_aside_said.size(), work.set_aside_failed);
        }
        if (work.stale_asked) {
            report.stale_hex.clear();
            report.stale_hex_sha256.clear();
            const InUnitFolder in_folder(report.unit.folder);
            note_stale_hex(report, work.hex_name);
        } else {
            report.hex_file = report.unit.folder + work.hex_name;
        }
        work.set_aside_said.clear();
    }
}

UnitReport run_unit(const Unit& unit, const BatchOptions& options, WrittenFiles& written,
                    const ReplaceSeam* seam) {
    UnitWork work = start_unit(unit, options, written, seam);
    finish_unit(work, options, written);
    return std::move(work.report);
}

} // namespace morbelt
