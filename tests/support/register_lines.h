#pragma once

#include <string>

namespace morbelt::testing {

// A recording morbelt-batch's output without the two lines after its summary
// that name the register and its head ("recorded in FILE", "register head
// HASH"), which differ from run to run; tests of the register check them.
inline std::string without_register_lines(std::string output) {
    const std::size_t at = output.find("recorded in ");
    if (at == std::string::npos || (at != 0 && output[at - 1] != '\n')) {
        return output;
    }
    const std::size_t head = output.find("\nregister head ", at);
    if (head == std::string::npos) {
        return output;
    }
    const std::size_t end = output.find('\n', head + 1);
    output.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    return output;
}

} // namespace morbelt::testing
