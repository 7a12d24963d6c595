#pragma once

#include <cstddef>
#include <string>

#include "accuracy/accuracy.h"
#include "reading_notes/reading_note.h"
#include "verify/hex_reader.h"
#include "verify/image_checks.h"
#include "verify/problems.h"
#include "verify/register_standing.h"
#include "verify/source_compare.h"

namespace morbelt {

// Everything one run of morbelt-verify finds, in the order it reports it; the
// text and the JSON report are both written from it.
struct VerifyReport {
    std::string file;   // FILE.HEX as given
    std::string sha256; // of the file's bytes, in hexadecimal; "" when it could not be read
    HexImage hex;
    // Opening and reading the file, and its records.
    Problems read_errors;

    // The image checks, made only when the records give the whole image.
    Problems checksum_errors;
    Problems fixed_field_errors;
    CalDate date;
    Problems date_warnings;

    // The comparison with NAME.CRF and NAME.CRT, when NAME was given.
    bool source_given = false;
    std::string source_label;
    Problems source_errors; // the coefficient files could not be read
    bool compared = false;  // both images were whole, so they were compared
    Problems differences;

    // The reading notes of NAME.CRF and NAME.CRT, when NAME was given and the
    // pass is not off; errors count only when enforced.
    InputsMode inputs = InputsMode::enforce;
    ReadingNotes input_notes;
    // The accuracy of the file's image against NAME.CRF and NAME.CRT.
    AccuracyMode accuracy_mode = AccuracyMode::enforce;
    bool accuracy_judged = false; // NAME was read and the file gives the whole image
    AccuracyResult accuracy;

    // The picture that --plot asked for and could not be written: a failure
    // of the run, so it counts among the errors.
    Problems plot_errors;

    // What the calibration register says of the file, and what that costs it:
    // a register that cannot be read is a warning, and under --require-current
    // an error, as is an image that cannot be shown to be its serial's current.
    RegisterStanding register_standing;
    Problems register_warnings;
    Problems register_errors;
};

// Reads data as the text of FILE.HEX into report and, when it gives the whole
// image, checks the image.
void check_hex_data(const unsigned char* data, std::size_t size, VerifyReport& report);

// Reads the file at path, then as check_hex_data.
void check_hex_file(const char* path, VerifyReport& report);

// Compares the report's image with the one that source gives.
void compare_report_with_source(const SourceImage& source, VerifyReport& report);

// Notes NAME.CRF and NAME.CRT (NAME as verify_base_name takes it) into the report as
// its inputs mode says, and explains the failed read of source, if any, in
// its message.
void note_report_inputs(const char* name, const SourceImage& source, VerifyReport& report);

// Judges the accuracy of the report's image against source, unless the mode
// is off, the source could not be read or the file does not give the whole
// image.
void judge_report_accuracy(const SourceImage& source, const AccuracyTolerance& tolerance,
                           VerifyReport& report);

// Takes the register's standing of the file into the report; with
// require_current, only the current image of its serial passes.
void note_register_standing(const RegisterStanding& standing, bool require_current,
                            VerifyReport& report);

// The problems of the file itself (its records, its image, the comparison)
// and the reading notes when enforced; the accuracy judgement keeps its own.
int error_count(const VerifyReport& report);
int warning_count(const VerifyReport& report);

// The accuracy judgement fails the file: its verdict is error and the mode
// enforces it.
bool accuracy_fails(const VerifyReport& report);

// The file fails: a problem of its own, or its accuracy.
bool report_fails(const VerifyReport& report);

} // namespace morbelt
