/*
 * Each function fills in the kind and the member that kind uses, leaving the others at their
 * defaults; text and bytes share one string member, so only the kind tells them apart.
 */
#include "register/register_value.h"

#include <cmath>
#include <utility>

namespace morbelt {

RegisterValue null_value() {
    return {};
}

RegisterValue integer_value(std::int64_t value) {
    RegisterValue v;
    v.kind = ValueKind::integer;
    v.integer = value;
    return v;
}

RegisterValue real_value(double value) {
    if (std::isnan(value)) {
        return null_value();
    }
    RegisterValue v;
    v.kind = ValueKind::real;
    // -0.0 compares equal to 0.0, so either zero takes the literal.
    v.real = value == 0.0 ? 0.0 : value;
    return v;
}

RegisterValue text_value(std::string value) {
    RegisterValue v;
    v.kind = ValueKind::text;
    v.bytes = std::move(value);
    return v;
}

RegisterValue bytes_value(std::string value) {
    RegisterValue v;
    v.kind = ValueKind::bytes;
    v.bytes = std::move(value);
    return v;
}

} // namespace morbelt
