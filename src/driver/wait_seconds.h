#pragma once

#include <cstdint>

namespace morbelt {

// Returns once the whole-second clock has advanced by at least seconds.
void wait_seconds(std::int16_t seconds);

// The clock and the sleep between readings that wait_seconds uses; a test can
// give its own.
struct PauseClock {
    std::uint32_t (*now)(); // whole seconds, as a 32-bit count
    void (*sleep)();        // a short pause between two readings
};
void wait_seconds(std::int16_t seconds, const PauseClock& clock);

} // namespace morbelt
