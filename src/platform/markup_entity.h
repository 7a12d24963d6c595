#pragma once

namespace morbelt {

// The character reference that stands for c in markup text or an attribute
// value, or nullptr when c may stand as it is: one rule for the pictures and
// the page, so that a name can never close a tag or a quote in either.
const char* markup_entity(char c);

} // namespace morbelt
