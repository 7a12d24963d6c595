#pragma once

#include <cstdint>

namespace morbelt {

// Returns once the whole-second clock has advanced by at least seconds.
void wait_seconds(std::int16_t seconds);

} // namespace morbelt
