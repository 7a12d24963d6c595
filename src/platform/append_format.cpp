/*
 * Measures and formats in one pass on the stack; only text that does not fit there costs a heap
 * buffer and a second pass.
 */
#include "platform/append_format.h"

#include <cstdarg>
#include <cstdio>

namespace morbelt {

void append_format(std::string& out, const char* format, ...) {
    char small[1024];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // At 1024 characters the terminator no longer fits, so the second pass starts there; a
    // negative length (a formatting error) appends nothing.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof small) {
        out.append(small, static_cast<std::size_t>(length));
    } else if (length > 0) {
        std::string large(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(large.data(), large.size(), format, again);
        out.append(large.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

} // namespace morbelt
