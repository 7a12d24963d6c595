#include "driver/conversion.h"

#include <cstdint>
#include <cstring>

#include "digital/big_endian.h"
#include "digital/build_digital_coeffs.h"
#include "driver/dumps.h"
#include "output/intel_hex.h"

namespace morbelt {

int run_conversion(AnalogCoeffs& analog, DigitalCoeffs& image, const char* base_name,
                   char (&file_name)[NAME_BUFFER_SIZE], const ReplaceSeam* seam, FileId* written,
                   HexPlacement* placement) {
    // The record as read, before the image's build replaces a prescale.
    const AnalogCoeffs as_read = analog;
    // The analog dump comes first so that it shows the prescale as read.
    log_analog_coeffs(analog);
    build_digital_coeffs(analog, image);
    log_digital_coeffs(image);
    to_big_endian(image);
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
    std::memcpy(bytes, &image, sizeof bytes);
    form_file_name(file_name, base_name, ".HEX");
    if (placement != nullptr && placement->choose != nullptr) {
        placement->chosen = placement->choose(placement->context, file_name, as_read, bytes);
    }
    const bool elsewhere = placement != nullptr && !placement->chosen.empty();
    return write_intel_hex(bytes, file_name, seam, written,
                           elsewhere ? placement->chosen.c_str() : nullptr);
}

} // namespace morbelt
