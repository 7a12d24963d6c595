#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "digital/digital_coeffs.h"
#include "verify/problems.h"

namespace morbelt {

// Largest file taken for a calibration HEX. The longest well-formed one (256
// one-byte records) has under 4 KB; anything past this bound is not read.
inline constexpr std::size_t HEX_FILE_LIMIT = 65536;

// A file that is mostly not Intel HEX would give a problem per line; reading
// stops after this many.
inline constexpr std::size_t MAX_READ_PROBLEMS = 20;

// The image as an Intel HEX file gives it: bytes in file order, so every
// multi-byte field stands most significant byte first.
struct HexImage {
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE] = {};
    // Every address 0x0000 to 0x00FF was given by a data record (where two
    // records give one address, the first counts).
    bool complete = false;
    int data_records = 0;
    int end_record_line = 0; // 0 when the file has no end-of-file record
    // Lines of the start address records (03, 05), read and ignored.
    std::vector<int> start_record_lines;
};

// Reads the text of an Intel HEX file (CR LF or LF line ends, digits of either
// case). Takes data records (00) at the addresses that the extended segment
// (02) and extended linear (04) address records give, and accepts start
// address records (03, 05). Appends every deviation to problems with its line
// number; none are appended when the file is a sound HEX file of the 256-byte
// image.
HexImage read_intel_hex(const unsigned char* data, std::size_t size, Problems& problems);

// Reads at most HEX_FILE_LIMIT + 1 bytes of path (its name matched ignoring
// case, as the coefficient files are), enough for read_intel_hex to tell a file
// past the limit. False, with a problem appended, when it cannot be read.
bool read_hex_file(const char* path, std::vector<unsigned char>& data, Problems& problems);

} // namespace morbelt
