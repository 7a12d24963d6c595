#pragma once

// Units made from the bundled example with a few lines changed, read and
// converted as morbelt does.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analog/analog_coeffs.h"
#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "digital/big_endian.h"
#include "digital/build_digital_coeffs.h"
#include "digital/digital_coeffs.h"
#include "platform/text_file.h"
#include "support/examples.h"

namespace morbelt::accuracy_test {

using Edit = testing::LineEdit;

// A unit as the judgement takes it: the record as read, the image as written.
struct Unit {
    bool read = false;
    AnalogCoeffs as_read;
    std::uint8_t image[DIGITAL_IMAGE_SIZE];
};

inline Unit convert(const std::string& crf, const std::string& crt) {
    Unit unit;
    std::memset(&unit.as_read, 0, sizeof unit.as_read);
    TextIn crf_in;
    text_open_memory(crf_in, crf.data(), crf.size());
    TextIn crt_in;
    text_open_memory(crt_in, crt.data(), crt.size());
    unit.read = read_crf_lines(crf_in, unit.as_read) == READ_OK &&
                read_crt_lines(crt_in, unit.as_read) == READ_OK;
    AnalogCoeffs analog = unit.as_read;
    DigitalCoeffs image;
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::memcpy(unit.image, &image, sizeof unit.image);
    return unit;
}

// The unit that a record converts to, as it stands.
inline Unit converted(const AnalogCoeffs& as_read) {
    Unit unit;
    unit.read = true;
    unit.as_read = as_read;
    AnalogCoeffs analog = as_read;
    DigitalCoeffs image;
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::memcpy(unit.image, &image, sizeof unit.image);
    return unit;
}

// The example with edits to its CRF and CRT lines.
inline Unit example_unit(const std::vector<Edit>& crf_edits = {},
                         const std::vector<Edit>& crt_edits = {}) {
    return convert(testing::edited_example("PT4471.CRF", crf_edits),
                   testing::edited_example("PT4471.CRT", crt_edits));
}

} // namespace morbelt::accuracy_test
