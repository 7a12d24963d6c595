#pragma once

#include <cstdint>
#include <string>

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"
#include "driver/base_name.h"
#include "verify/problems.h"

namespace morbelt {

// What NAME.CRF and NAME.CRT give, read and converted as morbelt does.
struct SourceImage {
    bool ok = false;
    // "NAME.CRF/NAME.CRT", naming the pair in reports.
    std::string label;
    // When not ok: morbelt's console line for the failure, without line end
    // ("Failed to open NAME.CRF", "Inconsistent data value in line 7 of NAME.CRT").
    std::string failure;
    // When a read failed: its status, and whether it was NAME.CRT's.
    ReadStatus read_status = READ_OK;
    bool crt_read_failed = false;
    // The image as morbelt writes it, most significant byte first.
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE] = {};
    // When ok: the record as read, before the conversion replaced a prescale
    // below the minimum; what an image's accuracy is judged against.
    AnalogCoeffs analog = {};
};

// NAME as morbelt-verify takes it: name cut at the first '.' of its last
// component (unit_name_of), so a folder may hold a dot; morbelt itself cuts at
// the first '.' anywhere. False when the names formed from it would not fit
// morbelt's name buffers, as base_name_of.
bool verify_base_name(const char* name, char (&base_name)[NAME_BUFFER_SIZE]);

// Takes NAME from name (verify_base_name), reads NAME.CRF and NAME.CRT with
// morbelt's readers and name rules and builds their image.
// Writes no file: no run log is opened, so every log write is skipped.
SourceImage build_source_image(const char* name);

// Compares the file's image with the source's, field by field. Appends one
// problem per field that differs, with its offset, name and both values.
void compare_with_source(const std::uint8_t (&file)[DIGITAL_IMAGE_SIZE], const SourceImage& source,
                         Problems& differences);

} // namespace morbelt
