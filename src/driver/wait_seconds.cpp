#include "driver/wait_seconds.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace morbelt {

namespace {

std::uint32_t calendar_seconds() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

// Short enough that the pause ends within a few hundredths of a second of the
// clock's step, long enough that the wait costs no processor time to speak of.
void short_sleep() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

void wait_seconds(std::int16_t seconds) {
    wait_seconds(seconds, {calendar_seconds, short_sleep});
}

void wait_seconds(std::int16_t seconds, const PauseClock& clock) {
    if (seconds <= 0) {
        return;
    }
    const std::uint32_t start = clock.now();
    // The difference is taken modulo 2^32, so a clock that steps back ends the
    // pause at once.
    while (static_cast<std::uint32_t>(clock.now() - start) < static_cast<std::uint32_t>(seconds)) {
        clock.sleep();
    }
}

} // namespace morbelt
