#include "driver/base_name.h"

#include <cstdio>

namespace morbelt {

void strip_extension(char* name) {
    for (char* p = name; *p != '\0'; ++p) {
        if (*p == '.') {
            *p = '\0';
            return;
        }
    }
}

void form_file_name(char (&buffer)[NAME_BUFFER_SIZE], const char* base_name,
                    const char* extension) {
    std::snprintf(buffer, sizeof buffer, "%s%s", base_name, extension);
}

} // namespace morbelt
