#pragma once

#include "analog/analog_coeffs.h"
#include "digital/digital_coeffs.h"
#include "driver/base_name.h"
#include "platform/replace_file.h"

namespace morbelt {

// Dumps the record, builds and dumps the image, converts it to big-endian and
// writes NAME.HEX, whose name is left in file_name. Returns 0 when NAME.HEX was
// written, nonzero when it could not be (an earlier NAME.HEX then stands as it was).
// seam is for tests of the file replacement; written receives the identity
// of the HEX file written.
int run_conversion(AnalogCoeffs& analog, DigitalCoeffs& image, const char* base_name,
                   char (&file_name)[NAME_BUFFER_SIZE], const ReplaceSeam* seam = nullptr,
                   FileId* written = nullptr);

} // namespace morbelt
