#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"
#include "driver/conversion.h"
#include "platform/file_system.h"
#include "platform/output_group.h"
#include "platform/replace_file.h"

namespace morbelt {

// What converting one base name gave.
struct UnitOutcome {
    bool converted = false;           // NAME.HEX was written
    std::string message;              // the console line of a failure, without its line end
    ReadStatus read_status = READ_OK; // of the read that failed, when one did
    bool crt_read_failed = false;     // that read was NAME.CRT's, not NAME.CRF's
    bool has_image = false;           // both files were read and the image built
    std::uint8_t image[DIGITAL_IMAGE_SIZE] = {}; // as written: most significant byte first
    // With the image: the record as both readers left it, before the
    // conversion replaced a prescale below the minimum.
    AnalogCoeffs analog = {};
    bool log_written = false; // NAME.LOG was created and put in place (in a dry run:
                              // would be created)
    bool log_failed = false;  // a log was due (NAME.crf or NAME.crt opened) but could not
                              // be written (in a dry run: would not be)
    bool hex_is_log = false;  // NAME.HEX and NAME.LOG are one file, so neither was written
    FileId log_id;            // the files written, when they were
    FileId hex_id;
    // In an output group that writes its files itself: the steps that write
    // them (platform/output_group.h), whose outcome then tells whether they
    // were written; their identities are known from those steps.
    std::size_t log_step = NO_STEP;
    std::size_t hex_step = NO_STEP;
    std::string message_if_unwritten; // the failure's line should hex_step's file not be written
};

// Converts base_name (at most MAX_BASE_NAME characters) exactly as the morbelt
// command does between its banner and its ending: the run log, both reads,
// the conversion. report, when given, receives the console line of a failure
// at the moment the command prints it. Nothing else reaches the console.
// seam is for tests of the file replacement; placement, when given, chooses
// the file the image is written to (see HexPlacement).
UnitOutcome convert_unit(const char* base_name, void (*report)(const char* line),
                         const ReplaceSeam* seam = nullptr, HexPlacement* placement = nullptr);

// The same reads and image, but no file is written: no run log, no NAME.HEX.
// converted and log_written then tell what the conversion would write.
UnitOutcome dry_run_unit(const char* base_name);

} // namespace morbelt
