#pragma once

#include <cstddef>
#include <cstdint>

#include "digital/digital_coeffs.h"
#include "platform/replace_file.h"

namespace morbelt {

// 16 data records of 45 bytes and the 13-byte end record, CR LF line ends.
inline constexpr std::size_t INTEL_HEX_SIZE = 733;

// Forms the whole HEX text of a 256-byte image (no terminator is written).
void format_intel_hex(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], char (&out)[INTEL_HEX_SIZE]);

// Writes the image to path as Intel HEX. Returns 0 when the file was written
// whole; otherwise nonzero, and path is left as it was. Logs its progress
// ("Writing Intel Hex file ... ", "Done\n" only on success) through log_file.
// The file is replaced as replace_file replaces it; seam is for tests, and
// written receives the identity of the file written. target, when given, is
// the file written in place of path, which the log names all the same.
int write_intel_hex(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], const char* path,
                    const ReplaceSeam* seam = nullptr, FileId* written = nullptr,
                    const char* target = nullptr);

} // namespace morbelt
