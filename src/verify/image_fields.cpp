/*
 * Describes the image as a table of labelled fields and turns the bytes of a field into text.
 * image_fields builds the table at its first call and hands out the same one from then on; callers
 * walk it and pass an entry back, together with an image, to one of the two formatters. Both work
 * on bytes in file order and put numbers together with read_big_endian. to_host_image instead
 * converts the whole image to a struct for code that computes in host order.
 */
#include "verify/image_fields.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "digital/big_endian.h"

namespace morbelt {

namespace {

// Takes offset and size from the same member, so that an entry cannot disagree with the struct.
// The kind is not derived and has to suit the member's size.
#define FIELD(label, member, kind)                                                                 \
    ImageField {                                                                                   \
        label, offsetof(DigitalCoeffs, member), sizeof(DigitalCoeffs::member), FieldKind::kind     \
    }

std::vector<ImageField> make_fields() {
    // Keep this in layout order and without gaps: compare_with_source compares only the bytes that
    // some entry covers and reports in this order, and add_field_problem finds a field's name by
    // its offset here. The file type is written out because its one member is shown as two words.
    std::vector<ImageField> fields = {
        {"File Type word 0", offsetof(DigitalCoeffs, file_type), 2, FieldKind::HEX16},
        {"File Type word 1", offsetof(DigitalCoeffs, file_type) + 2, 2, FieldKind::HEX16},
        FIELD("Serial Number", serial_number, HEX32),
        FIELD("Part Number", part_number, TEXT8),
        FIELD("Calibration Date", cal_date, HEX32),
        FIELD("Pmin", p_min, HEX8),
        FIELD("Pmax", p_max, HEX8),
        FIELD("Tmin", t_min, HEX8),
        FIELD("Tmax", t_max, HEX8),
        FIELD("PCal Type", pcal_type, HEX8),
        FIELD("PCal Prescale", pcal_prescale, HEX8),
        FIELD("PCal NP", pcal_np, HEX8),
        FIELD("PCal NT", pcal_nt, HEX8),
        FIELD("PCal Scale Std", pcal_scale_std, FLOAT32),
        FIELD("PCal Scale Alt", pcal_scale_alt, FLOAT32),
        FIELD("PCal Offset Alt", pcal_offset_alt, HEX32),
    };
    // Starts at 0, unlike the table of fixed fields, because each coefficient has a row here,
    // whether computed or always zero.
    for (std::size_t i = 0; i < std::extent_v<decltype(DigitalCoeffs::pc)>; ++i) {
        fields.push_back({"P Coeff PC[" + std::to_string(i) + "]",
                          offsetof(DigitalCoeffs, pc) + 4 * i, 4, FieldKind::INT32});
    }
    const ImageField temperature_block[] = {
        FIELD("TCal Type", tcal_type, HEX8),
        FIELD("TCal Prescale", tcal_prescale, HEX8),
        FIELD("TCal NP", tcal_np, HEX8),
        FIELD("TCal NT", tcal_nt, HEX8),
        FIELD("TCal Scale Std", tcal_scale_std, FLOAT32),
        FIELD("TCal Scale Alt", tcal_scale_alt, FLOAT32),
        FIELD("TCal Offset Alt", tcal_offset_alt, HEX32),
    };
    fields.insert(fields.end(), std::begin(temperature_block), std::end(temperature_block));
    for (std::size_t i = 0; i < std::extent_v<decltype(DigitalCoeffs::tc)>; ++i) {
        fields.push_back({"T Coeff TC[" + std::to_string(i) + "]",
                          offsetof(DigitalCoeffs, tc) + 4 * i, 4, FieldKind::INT32});
    }
    fields.push_back(FIELD("End of File", end_of_file, BYTES3));
    fields.push_back(FIELD("Checksum", checksum, HEX8));
    return fields;
}

#undef FIELD

} // namespace

const std::vector<ImageField>& image_fields() {
    // Built once and kept until the program ends, so references to the table and its entries stay
    // good.
    static const std::vector<ImageField> fields = make_fields();
    return fields;
}

std::uint32_t read_big_endian(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The bytes 39 80 00 00 give 0x39, 0x3980, 0x398000 and then 0x39800000. With more than
        // four bytes the first ones would be shifted out at the top.
        value = value << 8 | bytes[i];
    }
    return value;
}

std::string format_bytes(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // Room for a space, two digits and the terminating zero, which is the longest piece
        // written.
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += pair;
    }
    return text;
}

std::string format_field_value(const ImageField& field,
                               const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    const std::uint8_t* bytes = image + field.offset;
    // A field longer than four bytes does not fit in value, which is then 0; the text case below
    // reads bytes instead.
    const std::uint32_t value = field.size <= 4 ? read_big_endian(bytes, field.size) : 0;
    char text[64];
    switch (field.kind) {
    case FieldKind::HEX8:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
        return text;
    case FieldKind::HEX16:
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
        return text;
    case FieldKind::HEX32:
        std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
        return text;
    case FieldKind::FLOAT32:
        // bit_cast keeps the bits and only reads them as a float: 0x39800000 is 2 to the power
        // -12, shown as 0.000244141. The bits are printed too because %g rounds to six digits, so
        // two different floats can look alike.
        std::snprintf(text, sizeof text, "%g (bits %08lX)",
                      static_cast<double>(std::bit_cast<float>(value)),
                      static_cast<unsigned long>(value));
        return text;
    case FieldKind::INT32:
        // The cast to a signed type comes first, so that FFFFFFFF is shown as -1 and not as
        // 4294967295.
        std::snprintf(text, sizeof text, "%ld",
                      static_cast<long>(static_cast<std::int32_t>(value)));
        return text;
    case FieldKind::BYTES3:
        std::snprintf(text, sizeof text, "%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
        return text;
    case FieldKind::TEXT8: {
        // The dump stops at the first zero byte; the bytes show what it hides.
        std::string shown = "\"";
        // The size bounds the loop as well as the zero byte, since a text that fills the field has
        // no zero at its end.
        for (std::size_t i = 0; i < field.size && bytes[i] != 0; ++i) {
            if (bytes[i] >= 0x20 && bytes[i] <= 0x7E) {
                shown += static_cast<char>(bytes[i]);
            } else {
                // A byte that does not print is written out by its value, so a line feed is shown
                // as \x0A and cannot break the report's line.
                std::snprintf(text, sizeof text, "\\x%02X", bytes[i]);
                shown += text;
            }
        }
        return shown + "\" (" + format_bytes(bytes, field.size) + ")";
    }
    }
    // Each kind returns from its own case; this serves only a value outside the enumeration.
    return "";
}

std::string format_dump_value(const ImageField& field,
                              const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    const std::uint8_t* bytes = image + field.offset;
    switch (field.kind) {
    // Only floats and text are shown differently in the dump; the other kinds share
    // format_field_value, so a change there changes both outputs.
    case FieldKind::FLOAT32: {
        char text[64];
        const std::uint32_t bits = read_big_endian(bytes, field.size);
        std::snprintf(text, sizeof text, "%g", static_cast<double>(std::bit_cast<float>(bits)));
        return text;
    }
    case FieldKind::TEXT8: {
        std::string shown;
        for (std::size_t i = 0; i < field.size && bytes[i] != 0; ++i) {
            // The byte goes in as it is, where format_field_value escapes the ones that do not
            // print.
            shown += static_cast<char>(bytes[i]);
        }
        return shown;
    }
    default:
        return format_field_value(field, image);
    }
}

DigitalCoeffs to_host_image(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    DigitalCoeffs host;
    // Copies as many bytes as the struct has, which relies on DigitalCoeffs being exactly as large
    // as the image, without padding.
    std::memcpy(&host, image, sizeof host);
    // Reversing every multi-byte field is its own inverse.
    to_big_endian(host);
    return host;
}

} // namespace morbelt
