#include "verify/problems.h"

#include <cstdarg>
#include <cstdio>

namespace morbelt {

void add_problem(Problems& problems, const char* format, ...) {
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    problems.emplace_back(text);
}

} // namespace morbelt
