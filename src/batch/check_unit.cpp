#include "batch/check_unit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "batch/unit_judgements.h"
#include "driver/base_name.h"
#include "driver/convert_unit.h"
#include "fingerprint/sha256.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/native_name.h"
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
    Problems problems;
    std::vector<unsigned char> data;
    if (read_hex_file(hex_name.c_str(), data, problems)) {
        // Of the very bytes checked, so that the digest and the verdict are
        // of one file even when it is replaced meanwhile.
        report.hex_sha256 = digest_of_read(hex_name, data);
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

// The images an earlier batch set aside beside the unit, named in its
// message, so that an audit tells a set-aside image from a missing one.
void name_set_aside_files(UnitReport& report) {
    const std::string hex = folded_name(report.unit.name + ".HEX");
    std::vector<std::string> found;
    for (const std::string& entry : folder_entries("")) {
        const std::string folded = folded_name(entry);
        if (folded.size() <= hex.size() || folded.compare(0, hex.size(), hex) != 0) {
            continue;
        }
        const std::string rest = folded.substr(hex.size());
        const bool stale =
            rest == ".stale" || (rest.starts_with(".stale-") && rest.size() > 7 &&
                                 rest.find_first_not_of("0123456789", 7) == std::string::npos);
        if (rest == ".rejected" || stale) {
            found.push_back(entry);
        }
    }
    if (found.empty()) {
        return;
    }
    std::sort(found.begin(), found.end());
    std::string sentence = "set aside beside it: ";
    for (std::size_t i = 0; i < found.size(); ++i) {
        sentence += (i == 0 ? "" : ", ") + found[i];
    }
    report.message += report.message.empty() ? sentence : "; " + sentence;
}

} // namespace

std::vector<UnitReport> orphan_hex_files(const std::vector<std::string>& folders,
                                         const std::vector<UnitReport>& audited) {
    const auto folder_key = [](const std::string& folder) {
        FileId id;
        return file_id(folder.empty() ? std::string(".") : folder, id)
                   ? std::to_string(id.device) + ":" + std::to_string(id.index)
                   : "path:" + folder;
    };
    // The HEX each unit's audit checked, by its folder's identity and its
    // folded name: the name itself and the unit's label.
    std::map<std::string, std::pair<std::string, std::string>> owned;
    for (const UnitReport& report : audited) {
        const Unit& unit = report.unit;
        if (!unit.failure.empty()) {
            continue;
        }
        const std::string hex = resolve_file_name((unit.folder + unit.name + ".HEX").c_str());
        const std::string entry = hex.substr(last_component(hex));
        owned.emplace(folder_key(unit.folder) + "/" + folded_name(entry),
                      std::make_pair(entry, unit_label(unit)));
    }
    std::vector<UnitReport> orphans;
    std::set<std::string> seen_folders;
    for (const std::string& folder : folders) {
        const std::string key = folder_key(folder);
        if (!seen_folders.insert(key).second) {
            continue;
        }
        std::vector<std::string> entries = folder_entries(folder);
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries) {
            if (!ends_with_ignoring_case(entry, ".HEX") ||
                entry_kind(folder + entry, true) != EntryKind::file) {
                continue;
            }
            const auto found = owned.find(key + "/" + folded_name(entry));
            // The unit's own HEX, spelt as on disk or, where names are matched
            // ignoring case (Windows), as the unit spells it: one file.
            FileId listed;
            FileId own;
            if (found != owned.end() &&
                (found->second.first == entry ||
                 (file_id(folder + entry, listed) && file_id(folder + found->second.first, own) &&
                  listed == own))) {
                continue;
            }
            UnitReport orphan;
            orphan.unit = Unit{folder, entry, {}, {}};
            orphan.status = UnitStatus::orphan_hex;
            orphan.hex_file = folder + entry;
            orphan.hex_sha256 = sha256_of_file(folder + entry);
            orphan.message = found == owned.end()
                                 ? entry + " belongs to no unit; a programmer would load it"
                                 : entry + " is a case variant of " + found->second.first +
                                       ", the HEX of " + found->second.second +
                                       "; a programmer would load it";
            orphans.push_back(std::move(orphan));
        }
    }
    return orphans;
}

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
        name_set_aside_files(report);
        return report;
    }
    report.has_image = true;
    std::memcpy(report.image, outcome.image, sizeof report.image);
    report.warnings = image_warnings(outcome.image);
    HexImage hex;
    compare_hex(report, base_name, hex);
    // Only a file on disk is judged: what would be programmed is the file.
    if (hex.complete) {
        judge_unit_accuracy(report, outcome.analog, hex.bytes, options);
    } else if (options.accuracy != AccuracyMode::off) {
        report.message += "; accuracy not-judged: there is no whole image on disk to judge";
    }
    note_unit_inputs(report, base_name, READ_OK, false, options);
    name_set_aside_files(report);
    report.programmable = report.status == UnitStatus::matches;
    return report;
}

} // namespace morbelt
