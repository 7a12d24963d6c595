#pragma once

// The bundled example pair and the HEX file that morbelt writes for it.

#include <string>

#include "support/temp_dir.h"

namespace morbelt::testing {

inline std::string example(const std::string& name) {
    return read_bytes(std::string(MORBELT_SOURCE_DIR) + "/examples/" + name);
}

inline std::string example_hex() {
    return read_bytes(std::string(MORBELT_SOURCE_DIR) + "/tests/driver/fixtures/PT4471.HEX");
}

} // namespace morbelt::testing
