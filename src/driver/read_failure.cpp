/*
 * Puts a failed read into words, for the console with the file's name and for the run log without
 * it; both functions test the same three named statuses and take anything else for a line number,
 * so a new status needs a branch in both.
 */
#include "driver/read_failure.h"

#include <cstdio>

#include "driver/base_name.h"
#include "platform/log_file.h"

namespace morbelt {

std::string read_failure_text(ReadStatus status, const char* file_name) {
    // The longest fixed words, with an 11-character number, take 47 of the extra 64; snprintf cuts
    // a longer name.
    char text[NAME_BUFFER_SIZE + 64];
    if (status == READ_OPEN_FAILED) {
        std::snprintf(text, sizeof text, "Failed to open %s", file_name);
    } else if (status == READ_TOO_FEW_LINES) {
        std::snprintf(text, sizeof text, "Not enough lines in %s", file_name);
    } else if (status == READ_TOO_MANY_LINES) {
        std::snprintf(text, sizeof text, "Too many lines in %s", file_name);
    } else {
        // Any other status is the number of the line that failed its test.
        std::snprintf(text, sizeof text, "Inconsistent data value in line %d of %s",
                      static_cast<int>(status), file_name);
    }
    return text;
}

void log_read_failure(ReadStatus status) {
    if (status == READ_OPEN_FAILED) {
        log_printf("Failed to open file\n");
    } else if (status == READ_TOO_FEW_LINES) {
        log_printf("Not enough lines\n");
    } else if (status == READ_TOO_MANY_LINES) {
        log_printf("Too many lines\n");
    } else {
        log_printf("Inconsistent data value found in line %d\n", static_cast<int>(status));
    }
}

} // namespace morbelt
