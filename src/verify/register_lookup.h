#pragma once

#include <string>

#include "verify/register_standing.h"

namespace morbelt {

// Looks a HEX file up in the calibration register, read-only: the register is
// never made, migrated or written. history is the value of --history (null
// when not given); the register is then found as morbelt-batch finds it.
// hex_sha256 is the digest of the file's bytes, image_sha256 that of the 256
// bytes it gives ("" when it gives no whole image).
RegisterStanding look_up_register(const std::string* history, const std::string& hex_sha256,
                                  const std::string& image_sha256);

} // namespace morbelt
