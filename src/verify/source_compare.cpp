#include "verify/source_compare.h"

#include <cstdio>
#include <cstring>

#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "digital/big_endian.h"
#include "digital/build_digital_coeffs.h"
#include "driver/base_name.h"
#include "driver/read_failure.h"
#include "verify/image_fields.h"

namespace morbelt {

SourceImage build_source_image(const char* name) {
    SourceImage source;
    // The same limits as morbelt's: the argument and every derived name fit
    // the name buffers.
    char base_name[NAME_BUFFER_SIZE];
    const std::size_t length = std::strlen(name);
    if (length >= NAME_BUFFER_SIZE) {
        source.failure = "File name too long";
        return source;
    }
    std::memcpy(base_name, name, length + 1);
    strip_extension(base_name);
    if (std::strlen(base_name) > MAX_BASE_NAME) {
        source.failure = "File name too long";
        return source;
    }
    source.label = std::string(base_name) + ".CRF/" + base_name + ".CRT";

    AnalogCoeffs analog;
    char file_name[NAME_BUFFER_SIZE];
    form_file_name(file_name, base_name, ".CRF");
    ReadStatus status = read_crf(file_name, analog);
    if (status == READ_OK) {
        form_file_name(file_name, base_name, ".CRT");
        status = read_crt(file_name, analog);
    }
    if (status != READ_OK) {
        source.failure = read_failure_text(status, file_name);
        return source;
    }
    DigitalCoeffs image;
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::memcpy(source.bytes, &image, sizeof source.bytes);
    source.ok = true;
    return source;
}

void compare_with_source(const std::uint8_t (&file)[DIGITAL_IMAGE_SIZE], const SourceImage& source,
                         Problems& differences) {
    for (const ImageField& field : image_fields()) {
        if (std::memcmp(file + field.offset, source.bytes + field.offset, field.size) != 0) {
            add_field_problem(differences, field.offset, field.name, "file has %s, %s give %s",
                              format_field_value(field, file).c_str(), source.label.c_str(),
                              format_field_value(field, source.bytes).c_str());
        }
    }
}

} // namespace morbelt
