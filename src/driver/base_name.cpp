/*
 * Turns an argument into a base name and joins extensions to it, with lengths checked in
 * base_name_of so that the joined names fit.
 */
#include "driver/base_name.h"

#include <cstdio>
#include <cstring>

namespace morbelt {

void strip_extension(char* name) {
    for (char* p = name; *p != '\0'; ++p) {
        if (*p == '.') {
            *p = '\0';
            return;
        }
    }
}

bool base_name_of(const char* argument, char (&base_name)[NAME_BUFFER_SIZE]) {
    const std::size_t length = std::strlen(argument);
    if (length >= NAME_BUFFER_SIZE) {
        return false;
    }
    std::memcpy(base_name, argument, length + 1);
    strip_extension(base_name);
    // A 255-character argument gets this far, but passes only with a dot among its first 252
    // characters.
    return std::strlen(base_name) <= MAX_BASE_NAME;
}

void form_file_name(char (&buffer)[NAME_BUFFER_SIZE], const char* base_name,
                    const char* extension) {
    std::snprintf(buffer, sizeof buffer, "%s%s", base_name, extension);
}

} // namespace morbelt
