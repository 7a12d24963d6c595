#include "batch/manifest.h"

#include <cstdio>

namespace morbelt {

namespace {

std::uint32_t big_endian_word(const std::uint8_t* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

std::string hex_digits(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*lX", width, static_cast<unsigned long>(value));
    return text;
}

// The image's offsets of the fields the manifest names.
constexpr std::size_t SERIAL_NUMBER = 4;
constexpr std::size_t PART_NUMBER = 8;
constexpr std::size_t PART_NUMBER_SIZE = 8;
constexpr std::size_t CAL_DATE = 16;
constexpr std::size_t CHECKSUM = DIGITAL_IMAGE_SIZE - 1;

} // namespace

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string manifest_text(const std::vector<UnitReport>& reports) {
    std::string text = "unit,status,message,serial_number,part_number,calibration_date,checksum,"
                       "hex_file\r\n";
    for (const UnitReport& report : reports) {
        std::string serial;
        std::string part;
        std::string date;
        std::string checksum;
        if (report.has_image) {
            const std::uint8_t* image = report.image;
            serial = hex_digits(big_endian_word(image + SERIAL_NUMBER), 8);
            // As the log shows it: up to the first zero byte, at most 8 characters.
            for (std::size_t i = 0; i < PART_NUMBER_SIZE && image[PART_NUMBER + i] != 0; ++i) {
                part += static_cast<char>(image[PART_NUMBER + i]);
            }
            date = hex_digits(big_endian_word(image + CAL_DATE), 8);
            checksum = hex_digits(image[CHECKSUM], 2);
        }
        const std::string fields[] = {csv_field(unit_label(report.unit)),
                                      status_word(report.status),
                                      csv_field(report.message),
                                      serial,
                                      csv_field(part),
                                      date,
                                      checksum,
                                      csv_field(report.hex_file)};
        for (const std::string& field : fields) {
            if (&field != fields) {
                text += ',';
            }
            text += field;
        }
        text += "\r\n";
    }
    return text;
}

} // namespace morbelt
