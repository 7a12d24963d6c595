#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morbelt {

// The kinds of value a register stores, in types that every SQL database
// has: a whole number, a double, text that the program writes (ASCII: times,
// digests, names of statuses) and bytes from outside, kept exactly as they
// came (names, paths, messages, file contents), which need be no UTF-8.
enum class ValueKind { null, integer, real, text, bytes };

struct RegisterValue {
    ValueKind kind = ValueKind::null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // of text and bytes
};

using RegisterRowValues = std::vector<RegisterValue>;

RegisterValue null_value();
RegisterValue integer_value(std::int64_t value);
// A NaN, which a database may not keep, is stored as null; -0 as 0.
RegisterValue real_value(double value);
RegisterValue text_value(std::string value);
RegisterValue bytes_value(std::string value);

} // namespace morbelt
