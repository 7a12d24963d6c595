/*
 * Looks up one character without shared state and returns a string literal, which callers must not
 * free.
 */
#include "platform/markup_entity.h"

namespace morbelt {

const char* markup_entity(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        // Numeric because HTML 4 has no named reference for the apostrophe.
        return "&#39;";
    default:
        return nullptr;
    }
}

} // namespace morbelt
