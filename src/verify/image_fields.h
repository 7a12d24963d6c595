#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "digital/digital_coeffs.h"

namespace morbelt {

// How a field's value is shown: as the run log's digital dump shows it.
enum class FieldKind { HEX8, HEX16, HEX32, TEXT8, FLOAT32, INT32, BYTES3 };

// One field of the image, named by its label in the digital dump.
struct ImageField {
    std::string name;
    std::size_t offset;
    std::size_t size;
    FieldKind kind;
};

// Every field of the image in layout order; together they cover all 256 bytes.
const std::vector<ImageField>& image_fields();

// Bytes of the image as written (most significant first) for values of up to
// four bytes.
std::uint32_t read_big_endian(const std::uint8_t* bytes, std::size_t size);

// The value of field in an image as written, shown in host order as the dump
// shows it; floats also with their bit pattern, the part number also as bytes.
std::string format_field_value(const ImageField& field,
                               const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

// The value of field as the run log's digital dump shows it: floats as "%g"
// alone, the part number as its bytes up to the first zero byte.
std::string format_dump_value(const ImageField& field,
                              const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

// The fields' bytes as they stand in the file, e.g. "39 80 00 00".
std::string format_bytes(const std::uint8_t* bytes, std::size_t size);

// The image in host order, as the dump and every computation take it.
DigitalCoeffs to_host_image(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]);

} // namespace morbelt
