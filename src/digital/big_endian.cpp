#include "digital/big_endian.h"

#include <bit>
#include <cstring>

#include "platform/log_file.h"

namespace morbelt {

namespace {

// Swaps a float field through its storage. The value never passes through a
// floating-point register, where some targets quiet a signalling NaN pattern.
void swap_float_field(float& field) {
    std::uint32_t bits;
    std::memcpy(&bits, &field, sizeof bits);
    bits = swap32(bits);
    std::memcpy(&field, &bits, sizeof bits);
}

} // namespace

std::uint16_t swap16(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t swap32(std::uint32_t value) {
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) |
           ((value & 0x00FF0000u) >> 8) | ((value & 0xFF000000u) >> 24);
}

float swap_float(float value) {
    return std::bit_cast<float>(swap32(std::bit_cast<std::uint32_t>(value)));
}

// The host is little-endian, so every multi-byte field is reversed without a
// test of the host's order.
int to_big_endian(DigitalCoeffs& image) {
    log_printf("Converting from little to big endian ... ");

    image.file_type[0] = swap16(image.file_type[0]);
    image.file_type[1] = swap16(image.file_type[1]);
    image.serial_number = swap32(image.serial_number);
    image.cal_date = swap32(image.cal_date);

    swap_float_field(image.pcal_scale_std);
    swap_float_field(image.pcal_scale_alt);
    image.pcal_offset_alt = swap32(image.pcal_offset_alt);
    for (std::int32_t& c : image.pc) {
        c = static_cast<std::int32_t>(swap32(static_cast<std::uint32_t>(c)));
    }

    swap_float_field(image.tcal_scale_std);
    swap_float_field(image.tcal_scale_alt);
    image.tcal_offset_alt = swap32(image.tcal_offset_alt);
    for (std::int32_t& c : image.tc) {
        c = static_cast<std::int32_t>(swap32(static_cast<std::uint32_t>(c)));
    }

    log_printf("Done\n");
    return 0;
}

} // namespace morbelt
