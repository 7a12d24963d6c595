#include "verify/register_lookup.h"

// morbelt-verify of a build without SQLite: there is no register to consult,
// and one asked for by name is said to be out of reach rather than not found.

namespace morbelt {

RegisterStanding look_up_register(const std::string* history, const std::string&,
                                  const std::string&) {
    RegisterStanding standing;
    standing.reason = "this build of morbelt-verify has no register (it was built without SQLite)";
    if (history != nullptr && *history != "off") {
        standing.state = RegisterStanding::State::unreadable;
    }
    return standing;
}

} // namespace morbelt
