/*
 * Tests a calibration image, as it stands in the file, against what can be known without its
 * source: its checksum, the fields whose bytes are constant, and its date. check_image runs the
 * three checks in that order, and a finding in one does not stop the next. Wrong checksums and
 * fixed fields go to the caller's errors, a bad date to its warnings. The table of fixed fields
 * takes its offsets from DigitalCoeffs, is built at the first check and is then kept.
 */
#include "verify/image_checks.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "verify/image_fields.h"

namespace morbelt {

namespace {

// A field whose bytes are the same in every image that morbelt writes.
struct FixedField {
    std::string name;
    std::size_t offset;
    std::size_t size;
    std::uint32_t value; // as written, most significant byte first
};

// Gives the marker's bytes as one number, so that it can stand in the table like the other values
// and be compared in the same way.
std::uint32_t end_marker() {
    return read_big_endian(END_OF_FILE_BYTES, sizeof END_OF_FILE_BYTES);
}

std::vector<FixedField> make_fixed_fields() {
    // The file type is one member holding two 16-bit words, so it takes two entries, the second 2
    // bytes further on. Of the serial number only the top byte is fixed: the shift by 24 brings it
    // down to a one-byte value, and the other three bytes are not judged here.
    std::vector<FixedField> fields = {
        {"File Type word 0", offsetof(DigitalCoeffs, file_type), 2, FILE_TYPE_WORD0},
        {"File Type word 1", offsetof(DigitalCoeffs, file_type) + 2, 2, FILE_TYPE_WORD1},
        {"Serial Number, top byte", offsetof(DigitalCoeffs, serial_number), 1,
         SERIAL_NUMBER_TOP >> 24},
        {"PCal Type", offsetof(DigitalCoeffs, pcal_type), 1, PCAL_TYPE},
        {"PCal Prescale", offsetof(DigitalCoeffs, pcal_prescale), 1, PCAL_PRESCALE},
        {"PCal NP", offsetof(DigitalCoeffs, pcal_np), 1, PCAL_NP},
        {"PCal NT", offsetof(DigitalCoeffs, pcal_nt), 1, PCAL_NT},
        {"PCal Scale Std", offsetof(DigitalCoeffs, pcal_scale_std), 4, SCALE_STD_BITS},
        {"PCal Scale Alt", offsetof(DigitalCoeffs, pcal_scale_alt), 4, PCAL_SCALE_ALT_BITS},
        {"PCal Offset Alt", offsetof(DigitalCoeffs, pcal_offset_alt), 4, PCAL_OFFSET_ALT},
    };
    // Coefficients from PC_COMPUTED on must be zero; those before it are not constant and get no
    // entry. Element i stands 4 * i bytes into the array, so PC[2] would be at byte 8 of it.
    for (std::size_t i = PC_COMPUTED; i < std::extent_v<decltype(DigitalCoeffs::pc)>; ++i) {
        fields.push_back(
            {"P Coeff PC[" + std::to_string(i) + "]", offsetof(DigitalCoeffs, pc) + 4 * i, 4, 0});
    }
    const FixedField temperature_block[] = {
        {"TCal Type", offsetof(DigitalCoeffs, tcal_type), 1, TCAL_TYPE},
        {"TCal Prescale", offsetof(DigitalCoeffs, tcal_prescale), 1, TCAL_PRESCALE},
        {"TCal NP", offsetof(DigitalCoeffs, tcal_np), 1, TCAL_NP},
        {"TCal NT", offsetof(DigitalCoeffs, tcal_nt), 1, TCAL_NT},
        {"TCal Scale Std", offsetof(DigitalCoeffs, tcal_scale_std), 4, SCALE_STD_BITS},
        {"TCal Scale Alt", offsetof(DigitalCoeffs, tcal_scale_alt), 4, TCAL_SCALE_ALT_BITS},
        {"TCal Offset Alt", offsetof(DigitalCoeffs, tcal_offset_alt), 4, TCAL_OFFSET_ALT},
    };
    fields.insert(fields.end(), std::begin(temperature_block), std::end(temperature_block));
    for (std::size_t i = TC_COMPUTED; i < std::extent_v<decltype(DigitalCoeffs::tc)>; ++i) {
        fields.push_back(
            {"T Coeff TC[" + std::to_string(i) + "]", offsetof(DigitalCoeffs, tc) + 4 * i, 4, 0});
    }
    fields.push_back({"End of File", offsetof(DigitalCoeffs, end_of_file), sizeof END_OF_FILE_BYTES,
                      end_marker()});
    return fields;
}

} // namespace

std::uint8_t expected_image_checksum(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    // At most 255 bytes of 255 each are added, 65025 in all, so the sum cannot overflow.
    unsigned sum = 0;
    for (std::size_t i = 0; i < offsetof(DigitalCoeffs, checksum); ++i) {
        sum += image[i];
    }
    // A sum of 0x1234 has the low byte 34 and gives 0x100 - 0x34 = CC. When the low byte is 00 the
    // difference is 0x100, which the cast brings back to 00.
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

void check_image_checksum(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& errors) {
    constexpr std::size_t CHECKSUM = offsetof(DigitalCoeffs, checksum);
    const std::uint8_t expected = expected_image_checksum(image);
    if (image[CHECKSUM] != expected) {
        add_field_problem(errors, CHECKSUM, "Checksum", "image checksum is %02X, expected %02X",
                          image[CHECKSUM], expected);
    }
}

void check_fixed_fields(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& errors) {
    static const std::vector<FixedField> fixed = make_fixed_fields();
    for (const FixedField& field : fixed) {
        // Four bytes are enough because no entry of the table is longer; a longer fixed field
        // would need a larger array here and a wider value.
        std::uint8_t want[4];
        for (std::size_t i = 0; i < field.size; ++i) {
            // Takes the value apart from its top byte down: for size 2 and value 0x1234, i = 0
            // shifts by 8 and gives 12, i = 1 shifts by 0 and gives 34.
            want[i] = static_cast<std::uint8_t>(field.value >> (8 * (field.size - 1 - i)));
        }
        const std::uint8_t* have = image + field.offset;
        // The value must fit in size bytes, as the number read from the image has no bits above
        // them and could not equal a larger one.
        if (read_big_endian(have, field.size) != field.value) {
            add_field_problem(errors, field.offset, field.name, "%s, expected %s",
                              format_bytes(have, field.size).c_str(),
                              format_bytes(want, field.size).c_str());
        }
    }
}

CalDate check_cal_date(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& warnings) {
    constexpr std::size_t CAL_DATE = offsetof(DigitalCoeffs, cal_date);
    const std::uint32_t packed = read_big_endian(image + CAL_DATE, 4);
    CalDate date = decode_cal_date(packed);
    if (!date.valid) {
        add_field_problem(warnings, CAL_DATE, "Calibration Date",
                          "%08lX is not a calendar date (%s)", static_cast<unsigned long>(packed),
                          date.reason.c_str());
        // add_field_problem takes no code, so it is set afterwards on the problem just appended,
        // which is the last one.
        warnings.back().code = "not_a_calendar_date";
    }
    // Returned whether valid or not; the caller has to look at valid before it uses the text.
    return date;
}

void check_image(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE], Problems& errors,
                 Problems& warnings) {
    check_image_checksum(image, errors);
    check_fixed_fields(image, errors);
    // The decoded date is dropped here. A caller that wants to show it calls check_cal_date
    // itself.
    check_cal_date(image, warnings);
}

} // namespace morbelt
