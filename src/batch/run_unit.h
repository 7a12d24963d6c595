#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accuracy/accuracy.h"
#include "batch/units.h"
#include "digital/digital_coeffs.h"
#include "driver/base_name.h"
#include "driver/convert_unit.h"
#include "platform/file_system.h"
#include "platform/output_group.h"
#include "platform/replace_file.h"
#include "reading_notes/input_file.h"
#include "reading_notes/reading_note.h"

namespace morbelt {

enum class UnitStatus {
    converted,
    inaccurate,    // converted, but its image does not reproduce its calibration
    suspect_input, // converted, but its files hold what the readers took otherwise
    failed,
    skipped,
    verify_failed,
    converted_without_log,
    not_started, // the batch stopped before it
    // Of an audit (--check) of a lot on disk:
    matches,        // the HEX holds exactly the image its CRF and CRT give
    differs,        // it holds another
    no_hex,         // there is none
    hex_unreadable, // it does not read as a whole image
    orphan_hex,     // not a unit: a HEX file of the lot's folders that belongs to none
};

// Whether a unit of this status counts among the failed.
bool counts_as_failed(UnitStatus status);

// The word for a status in the manifest: "converted", "verify-failed", ...
const char* status_word(UnitStatus status);

// A unit's CRF and CRT as read for its conversion and reading notes, each
// kept when that read took the whole file: its fingerprint and its record
// are made of these bytes, so that neither file is read again for them.
struct InputBytes {
    bool crf_whole = false;
    bool crt_whole = false;
    std::string crf;
    std::string crt;
    // The run log as the output group wrote it, when the group did: the
    // record's fingerprint of it, without reading it back.
    bool log_held = false;
    std::string log;
};

// A unit's CRF and CRT as the batch read them, once each: its conversion,
// reading notes, fingerprints and record are all made of these bytes.
struct UnitInputs {
    InputFile crf;
    InputFile crt;
};

// What became of one unit. Its flags are kept together, so that the record
// of a large lot wastes no room on padding.
struct UnitReport {
    Unit unit;
    UnitStatus status = UnitStatus::failed;
    std::string message; // morbelt's console line, or why the unit was skipped
    // Where the unit's image is, as the batch reached it: NAME.HEX, or for an
    // image set aside NAME.HEX.rejected; in an audit, the file checked; empty
    // if none.
    std::string hex_file;
    std::string log_file;              // the same for the run log
    std::string converted_utc;         // when its HEX was written, ISO 8601 in UTC; empty if never
    std::vector<std::string> warnings; // codes of what the unit's checks warned about
    std::string hex_sha256;            // SHA-256 of the HEX file on disk, when there is one

    // The accuracy of its image, when it was judged.
    double pressure_error_percent_fs = 0;
    double temperature_error = 0;
    std::vector<AccuracyProblem> accuracy_problems;
    std::string error_map_svg; // drawn only for a verdict other than pass, when asked for
    AccuracyVerdict accuracy = AccuracyVerdict::pass;

    // The reading notes of its CRF and CRT, when they were made.
    ReadingNotes input_notes;
    // A HEX of an earlier run beside a unit that failed or was rejected, as it
    // lies after the run: set aside as NAME.HEX.stale (-2, -3, ...), or still
    // NAME.HEX where it could not be (or, with keep_rejected_hex, was not) moved.
    std::string stale_hex;
    std::string stale_hex_sha256; // of that file, when there is one

    // Whether the unit's NAME.HEX may be programmed: this run's image (or, in
    // an audit, the file on disk), and it passed every enforced judgement.
    bool programmable = false;

    bool has_image = false;
    bool verified = false; // its HEX was read back (or, in an audit, checked) and matched
    bool judged = false;
    bool inputs_noted = false;
    bool has_pressure_error = false;
    bool has_temperature_error = false;
    std::uint8_t image[DIGITAL_IMAGE_SIZE] = {}; // as written: most significant byte first
    // What the register made of the unit, once recorded: the SHA-256 of its
    // CRF and CRT, its record, and the drift since its serial's record before.
    std::string crf_sha256;
    std::string crt_sha256;
    std::int64_t record_id = 0; // 0: not recorded
    // Dropped once the unit is fingerprinted and, when the lot is recorded,
    // recorded, so that a large lot does not keep every unit's files.
    InputBytes input_bytes;
    bool has_drift = false;
    double drift_pressure_percent_fs = 0;
};

struct BatchOptions {
    bool verify = false;  // read every HEX back and compare it with its image
    bool dry_run = false; // read and build, write nothing
    bool check = false;   // audit the HEX files on disk against their CRF and CRT
    AccuracyMode accuracy = AccuracyMode::enforce;
    AccuracyTolerance tolerance;
    InputsMode inputs = InputsMode::enforce;
    bool draw_error_maps = false; // keep the picture of a unit not judged a pass that has figures
    // Leave a rejected image at NAME.HEX and an earlier NAME.HEX of a failed
    // unit in place, as the batch once did, for scripts that rely on it.
    bool keep_rejected_hex = false;
};

// The unit's folder is the working folder while it runs, so every name is
// formed, resolved and shown as morbelt run there would.
struct InUnitFolder {
    explicit InUnitFolder(const std::string& folder);
    ~InUnitFolder();
    InUnitFolder(const InUnitFolder&) = delete;
    InUnitFolder& operator=(const InUnitFolder&) = delete;
};

// A report for a unit that the batch did not start.
UnitReport not_started_report(const Unit& unit);

// The report of a unit that does not get as far as its files: a path that
// gave no unit, a skipped name, a name too long. False when unit is none of
// these.
bool report_unrunnable(const Unit& unit, UnitReport& report);

// The files the batch has written so far, with the unit that wrote each; in
// a dry run, the files it would have written: by identity where the file
// exists, else by its folder's identity and its name.
// Looked up by key, so a lot of any size costs the same per unit.
struct WrittenFiles {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> files; // by device, index
    std::unordered_map<std::string, std::string> planned;                 // by folder and name
    // The identity of each folder looked up, by its name joined to the
    // working folder: a unit's two names cost one look, not four.
    std::unordered_map<std::string, std::string> folder_keys;
};

// Converts unit exactly as morbelt NAME run in the unit's folder would, with
// one rule added: a HEX or LOG file that an earlier unit of the batch wrote
// is never replaced; the unit then fails, touching nothing.
// The HEX file name read back from the disk, checked as morbelt-verify checks
// it and compared with the image it was written from: "" when all is well,
// else the first problem found. sha256, when given, receives the digest of
// the very bytes checked ("" when none could be read).
std::string verify_written_hex(const std::string& hex_name,
                               const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                               std::string* sha256 = nullptr);

// The digest, in hexadecimal, of data read from the file name: of data itself
// when it is the whole file (at most HEX_FILE_LIMIT bytes), else of the file.
std::string digest_of_read(const std::string& name, const std::vector<unsigned char>& data);

// The codes of what the checks of an image (as written) warn about.
std::vector<std::string> image_warnings(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

UnitReport run_unit(const Unit& unit, const BatchOptions& options, WrittenFiles& written,
                    const ReplaceSeam* seam = nullptr);

// A unit on its way: converted, its files written, perhaps not yet in place.
// run_unit is start_unit and finish_unit in one; a group commit (see
// batch/group_commit.h) puts the files of many units in place between the two.
struct UnitWork {
    UnitReport report;
    bool finished = false; // the report is final: the unit never got to its files
    UnitInputs inputs;     // until the unit is finished
    UnitOutcome outcome;
    UnitReport verdict; // the judgements made as the image was placed
    bool judged = false;
    std::string hex_name;
    std::string log_name;
    std::string written_name; // where the image went: hex_name or its set-aside name
    char base_name[NAME_BUFFER_SIZE] = {};
    // The rename this unit asked of the group's set-aside step, if any: the
    // sentence its message then holds, and the one that takes its place when
    // the rename fails.
    bool stale_asked = false;
    std::string set_aside_said;
    std::string set_aside_failed;
};

// The first part of run_unit: the checks and the conversion, whose files
// join the output group that is joined, if any.
UnitWork start_unit(const Unit& unit, const BatchOptions& options, WrittenFiles& written,
                    const ReplaceSeam* seam = nullptr);

// Takes into work what the group made of its files: a file that did not
// reach its place durably was not written, with the system's reason.
// The bytes of a run log the group wrote are taken out of its step.
void take_group_outcome(UnitWork& work, std::vector<GroupStep>& steps, std::size_t owner);

// The rest of run_unit, once the unit's files are in place: the read-back,
// the judgements' status, the set-aside of what must not be programmed (with
// the output group joined, if any, as a step of it).
void finish_unit(UnitWork& work, const BatchOptions& options, WrittenFiles& written);

// Takes into work what the group made of the set-aside rename it asked for.
void take_set_aside_outcome(UnitWork& work, const std::vector<GroupStep>& steps, std::size_t owner);

} // namespace morbelt
