#include "driver/wait_seconds.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace morbelt {

void wait_seconds(std::int16_t seconds) {
    if (seconds <= 0) {
        return;
    }
    const auto start = static_cast<std::uint32_t>(std::time(nullptr));
    // The unsigned difference ends the pause at once if the clock steps back.
    // Short sleeps between readings keep the processor free.
    while (static_cast<std::uint32_t>(static_cast<std::uint32_t>(std::time(nullptr)) - start) <
           static_cast<std::uint32_t>(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace morbelt
