#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "batch/units.h"
#include "digital/digital_coeffs.h"
#include "platform/file_system.h"
#include "platform/replace_file.h"

namespace morbelt {

enum class UnitStatus { converted, failed, skipped, verify_failed, converted_without_log };

// Whether a unit of this status counts among the failed.
bool counts_as_failed(UnitStatus status);

// The word for a status in the manifest: "converted", "verify-failed", ...
const char* status_word(UnitStatus status);

// What became of one unit.
struct UnitReport {
    Unit unit;
    UnitStatus status = UnitStatus::failed;
    std::string message; // morbelt's console line, or why the unit was skipped
    bool has_image = false;
    std::uint8_t image[DIGITAL_IMAGE_SIZE] = {}; // as written: most significant byte first
    std::string hex_file; // the HEX file written, as the batch reached it; empty if none
    std::string log_file; // the same for the run log
};

struct BatchOptions {
    bool verify = false;  // read every HEX back and compare it with its image
    bool dry_run = false; // read and build, write nothing
};

// The files the batch has written so far, with the unit that wrote each; in
// a dry run, the files it would have written: by identity where the file
// exists, else by its folder's identity and its name.
// Looked up by key, so a lot of any size costs the same per unit.
struct WrittenFiles {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> files; // by device, index
    std::unordered_map<std::string, std::string> planned;                 // by folder and name
};

// Converts unit exactly as morbelt NAME run in the unit's folder would, with
// one rule added: a HEX or LOG file that an earlier unit of the batch wrote
// is never replaced; the unit then fails, touching nothing.
// The HEX file name read back from the disk, checked as morbelt-verify checks
// it and compared with the image it was written from: "" when all is well,
// else the first problem found.
std::string verify_written_hex(const std::string& hex_name,
                               const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

UnitReport run_unit(const Unit& unit, const BatchOptions& options, WrittenFiles& written,
                    const ReplaceSeam* seam = nullptr);

} // namespace morbelt
