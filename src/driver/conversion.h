#pragma once

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"
#include "driver/base_name.h"
#include "platform/replace_file.h"

#include <cstdint>
#include <string>

namespace morbelt {

// Where an image goes, chosen once it is built and before anything is
// written, so that a caller that judges it can put it under another name
// without NAME.HEX ever holding it. The run log names NAME.HEX all the same.
struct HexPlacement {
    // The file to write in place of hex_name; "" for hex_name itself.
    std::string (*choose)(void* context, const char* hex_name, const AnalogCoeffs& as_read,
                          const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) = nullptr;
    void* context = nullptr;
    std::string chosen; // what choose gave
};

// Dumps the record, builds and dumps the image, converts it to big-endian and
// writes NAME.HEX, whose name is left in file_name. Returns 0 when NAME.HEX was
// written, nonzero when it could not be (an earlier NAME.HEX then stands as it was).
// seam is for tests of the file replacement; written receives the identity
// of the HEX file written; placement, when given, chooses the file written.
int run_conversion(AnalogCoeffs& analog, DigitalCoeffs& image, const char* base_name,
                   char (&file_name)[NAME_BUFFER_SIZE], const ReplaceSeam* seam = nullptr,
                   FileId* written = nullptr, HexPlacement* placement = nullptr);

} // namespace morbelt
