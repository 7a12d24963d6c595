#pragma once

#include <string>

namespace morbelt {

// The name a rejected image takes beside NAME.HEX (hex_name, in the working
// folder): NAME.HEX.rejected, or the entry that matches it ignoring case.
std::string rejected_name(const std::string& hex_name);

// The first of NAME.HEX.stale, NAME.HEX.stale-2, NAME.HEX.stale-3, ... that
// no entry takes, ignoring case.
std::string free_stale_name(const std::string& hex_name);

// Renames the earlier NAME.HEX (hex_name) to the first free stale name, never
// over another file. The name it now has, or "" when it could not be moved.
std::string set_aside_stale(const std::string& hex_name);

// Renames NAME.HEX (hex_name), as it lies, to NAME.HEX.rejected, which an
// earlier rejected image gives up. The name it now has, or "" when it could
// not be moved.
std::string set_aside_rejected(const std::string& hex_name);

} // namespace morbelt
