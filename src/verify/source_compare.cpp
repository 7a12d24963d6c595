/*
 * Makes the image that a unit's two coefficient files give and compares it with the one in the HEX
 * file. build_source_image cuts the name, runs the conversion without writing and keeps either the
 * image or the reason for its failure. compare_with_source then needs a source that is ok, as the
 * bytes of a failed one are still all zero.
 */
#include "verify/source_compare.h"

#include <cstdio>
#include <cstring>

#include "driver/convert_unit.h"
#include "platform/file_names.h"
#include "verify/image_fields.h"

namespace morbelt {

bool verify_base_name(const char* name, char (&base_name)[NAME_BUFFER_SIZE]) {
    // The argument is measured before it is cut, so an overlong one is refused even if its cut
    // name would fit. On false, base_name is left unset.
    if (std::strlen(name) >= NAME_BUFFER_SIZE) {
        return false;
    }
    const std::string cut = unit_name_of(name);
    if (cut.size() > MAX_BASE_NAME) {
        return false;
    }
    // The one byte more is the terminating zero.
    std::memcpy(base_name, cut.c_str(), cut.size() + 1);
    return true;
}

SourceImage build_source_image(const char* name) {
    SourceImage source;
    // The same limits as morbelt's: the argument and every derived name fit
    // the name buffers.
    char base_name[NAME_BUFFER_SIZE];
    if (!verify_base_name(name, base_name)) {
        source.failure = NAME_TOO_LONG;
        return source;
    }
    source.label = std::string(base_name) + ".CRF/" + base_name + ".CRT";

    // Read and built as morbelt would, but nothing is written.
    const UnitOutcome outcome = dry_run_unit(base_name);
    // The label is already set, so a report can still name the pair of files that failed.
    if (!outcome.has_image) {
        source.failure = outcome.message;
        source.read_status = outcome.read_status;
        source.crt_read_failed = outcome.crt_read_failed;
        return source;
    }
    std::memcpy(source.bytes, outcome.image, sizeof source.bytes);
    source.analog = outcome.analog;
    source.ok = true;
    return source;
}

void compare_with_source(const std::uint8_t (&file)[DIGITAL_IMAGE_SIZE], const SourceImage& source,
                         Problems& differences) {
    for (const ImageField& field : image_fields()) {
        // Compares bytes and not values, so floats that differ only in their last bits, or that
        // are not numbers, are still told apart.
        if (std::memcmp(file + field.offset, source.bytes + field.offset, field.size) != 0) {
            add_field_problem(differences, field.offset, field.name, "file has %s, %s give %s",
                              format_field_value(field, file).c_str(), source.label.c_str(),
                              format_field_value(field, source.bytes).c_str());
        }
    }
}

} // namespace morbelt
