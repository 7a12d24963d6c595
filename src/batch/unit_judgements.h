#pragma once

#include <cstdint>

#include "analog/analog_coeffs.h"
#include "batch/run_unit.h"
#include "digital/digital_coeffs.h"
#include "reading_notes/input_file.h"

namespace morbelt {

// Judges how closely image (as written) reproduces as_read, the calibration
// as the readers left it, and records it in report: the figures, the
// problems, their codes among the warnings, the error map when asked for. An
// error, where the judgement is enforced, turns a converted unit (or, in an
// audit, a matching one) inaccurate; its files stay as they are. Where it is
// not enforced, the unit's message says it all the same.
void judge_unit_accuracy(UnitReport& report, const AnalogCoeffs& as_read,
                         const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE],
                         const BatchOptions& options);

// Whether an audited unit's accuracy could not be judged because its HEX is
// missing or unreadable: "not-judged", with no figures.
bool not_judged(const UnitReport& report);

// The problem codes of the judgement, separated by spaces.
std::string accuracy_codes(const UnitReport& report);

// Makes the reading notes of the unit's CRF and CRT (base_name, in the unit's
// folder) and records them in report: a failed read gets its explanation
// after morbelt's text, warnings join the unit's warnings, and an error,
// where the notes are enforced, turns a converted (or matching) unit
// suspect-input; its files stay as they are. Where they are not enforced,
// the unit's message says it all the same.
// The files are read for it, and kept in report's input_bytes where whole.
void note_unit_inputs(UnitReport& report, const char* base_name, ReadStatus read_status,
                      bool crt_read_failed, const BatchOptions& options);
// The same of the files as read already.
void note_unit_inputs(UnitReport& report, const InputFile& crf, const InputFile& crt,
                      ReadStatus read_status, bool crt_read_failed, const BatchOptions& options);

// Keeps of each file its bytes where they are the whole file (moved out of it).
void keep_input_bytes(InputBytes& kept, InputFile& crf, InputFile& crt);

// The codes of the unit's reading notes that are errors, separated by spaces.
std::string input_codes(const UnitReport& report);

// A unit that failed beside a NAME.HEX of an earlier run (hex_name, in the
// unit's folder) says that the file is out of date, and names it with its
// SHA-256.
void note_stale_hex(UnitReport& report, const std::string& hex_name);

} // namespace morbelt
