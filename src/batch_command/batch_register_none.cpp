#include "batch_command/batch_register.h"

// The batch of a build without SQLite: it records nothing, and refuses a
// register asked for by name rather than leave it silently empty.

namespace morbelt {

bool start_register(BatchRegister& history, const RegisterSettings& settings, std::string& error,
                    bool /*beside*/) {
    history.settings = settings;
    if (settings.history != nullptr && !settings.no_history) {
        error = "this build of morbelt-batch has no register (it was built without SQLite); "
                "give --no-history";
        return false;
    }
    return true;
}

bool register_opened(BatchRegister&, std::string&) {
    return true;
}

bool register_unit(BatchRegister&, std::vector<UnitReport>&, std::size_t) {
    return true;
}

bool flush_register(BatchRegister&, std::vector<UnitReport>&) {
    return true;
}

bool finish_register(BatchRegister&, std::vector<UnitReport>&) {
    return true;
}

bool end_register(BatchRegister&, int, std::string&, std::string&) {
    return true;
}

} // namespace morbelt
