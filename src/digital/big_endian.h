#pragma once

#include <cstdint>

#include "digital/digital_coeffs.h"

namespace morbelt {

std::uint16_t swap16(std::uint16_t value);
std::uint32_t swap32(std::uint32_t value);
// Reverses the four bytes of storage; the bits are moved untouched.
float swap_float(float value);

// Converts every multi-byte field in place to most significant byte first.
// Returns 0. Logs its progress through log_file.
int to_big_endian(DigitalCoeffs& image);

} // namespace morbelt
