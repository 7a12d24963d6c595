#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morbelt {

// What the calibration register says of the file checked: whether the batches
// made it, and whether its image is still the current one of its serial.
struct RegisterStanding {
    enum class State {
        none,       // no register to consult (reason says why); nothing is said
        unreadable, // a register that cannot be read (reason is its error)
        current,    // made by record id, the current image of its serial
        superseded, // made by record id, superseded by a later record
        unknown,    // the register holds no record that made it
    };
    State state = State::none;
    std::string reason;
    std::string location; // the register consulted
    std::int64_t id = 0;
    std::string status; // the record's status ("converted")
    std::string serial_number;
    std::string lot;
    std::string converted_utc;
    std::optional<std::int64_t> superseded_by;
    // Found by its image: another HEX tool rewrote the file since.
    bool rewritten = false;
};

} // namespace morbelt
