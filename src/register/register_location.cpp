#include "register/register_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morbelt {

namespace {

std::string environment(const char* name) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts.
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

} // namespace

std::string default_register_location() {
#ifdef _WIN32
    const std::string local = environment("LOCALAPPDATA");
    return local.empty() ? "" : local + "\\Morbelt\\history.db";
#else
    const std::string data = environment("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path.
    if (!data.empty() && data[0] == '/') {
        return data + "/morbelt/history.db";
    }
    const std::string home = environment("HOME");
    return home.empty() ? "" : home + "/.local/share/morbelt/history.db";
#endif
}

RegisterChoice choose_register(const std::string* option) {
    RegisterChoice choice;
    if (option != nullptr) {
        choice.location = *option;
    } else {
        choice.location = environment("MORBELT_HISTORY");
        if (choice.location.empty()) {
            choice.location = default_register_location();
            choice.from_default = true;
        }
    }
    choice.off = choice.location == "off";
    return choice;
}

bool make_default_folder(const std::string& location, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(location).parent_path();
    std::error_code failure;
    if (folder.empty() || std::filesystem::is_directory(folder, failure)) {
        return true;
    }
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        error = "cannot make the register's folder " + folder.string() + ": " + failure.message();
        return false;
    }
    return true;
}

} // namespace morbelt
