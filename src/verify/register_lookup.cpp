/*
 * Finds which register to consult, opens it for reading and turns the record that made the file
 * into a RegisterStanding. The steps go from cheap to costly and return at the first that settles
 * the matter, each leaving a state and, where there is one, a reason. The state is none until the
 * register has been opened or has failed to open.
 */
#include "verify/register_lookup.h"

#include <vector>

#include "platform/file_system.h"
#include "register/image_maker.h"
#include "register/register.h"
#include "register/register_location.h"

namespace morbelt {

RegisterStanding look_up_register(const std::string* history, const std::string& hex_sha256,
                                  const std::string& image_sha256) {
    RegisterStanding standing;
    const RegisterChoice choice = choose_register(history);
    if (choice.off) {
        standing.reason = "the register is off";
        return standing;
    }
    if (choice.location.empty()) {
        standing.reason = "there is no home folder to find the register in; give --history FILE";
        return standing;
    }
    // Shown and written as every program shows a register: a server's
    // without its password.
    standing.location = location_without_password(choice.location);
    // A register file that does not exist is not made: reading only. A
    // server's register is opened for reading, which makes nothing.
    if (!is_server_location(choice.location) &&
        entry_kind(choice.location, true) == EntryKind::missing) {
        // The state stays none, which keeps a register that is not there apart from one that is
        // there but unreadable.
        standing.reason = "there is no register at " + choice.location;
        return standing;
    }
    Register reg;
    std::vector<UnitRecord> units;
    std::string error;
    // Opened by the full location, since the one in standing has lost its password. The query runs
    // only after a successful open, and the step that failed has left its message in error.
    if (!open_register(choice.location, RegisterAccess::read, reg, error) ||
        !units_of_hex(reg, hex_sha256, image_sha256, units, error)) {
        standing.state = RegisterStanding::State::unreadable;
        standing.reason = error;
        return standing;
    }
    const UnitRecord* maker = image_maker(units);
    if (maker == nullptr) {
        standing.state = RegisterStanding::State::unknown;
        return standing;
    }
    // The presence of superseded_by decides, whatever number it holds.
    standing.state = maker->superseded_by ? RegisterStanding::State::superseded
                                          : RegisterStanding::State::current;
    standing.id = maker->id;
    standing.status = maker->status;
    // A record may lack a serial number, which becomes an empty text here.
    standing.serial_number = maker->serial_number.value_or("");
    standing.lot = maker->lot;
    standing.converted_utc = maker->converted_utc;
    standing.superseded_by = maker->superseded_by;
    // The digest covers the whole file, so even changed line ends set this while the image stays
    // the same.
    standing.rewritten = maker->hex_sha256 != hex_sha256;
    return standing;
}

} // namespace morbelt
