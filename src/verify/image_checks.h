#pragma once

#include <cstdint>
#include <string>

#include "digital/cal_date.h"
#include "digital/digital_coeffs.h"
#include "verify/problems.h"

namespace morbelt {

// The image checksum, as morbelt sets it: the two's complement of the 8-bit
// sum of bytes 0 to 254.
std::uint8_t expected_image_checksum(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

// The checks of an image as written (most significant byte first). Each
// appends one problem per wrong field, with its byte offset and name.

// The checksum rule over all 256 bytes.
void check_image_checksum(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& errors);
// Every field whose bytes are the same in every image that morbelt writes.
void check_fixed_fields(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& errors);
// A date that is not a calendar date is a warning only: morbelt writes one for
// a date line whose month word it does not recognise.
CalDate check_cal_date(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& warnings);

// All three.
void check_image(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& errors,
                 Problems& warnings);

} // namespace morbelt
