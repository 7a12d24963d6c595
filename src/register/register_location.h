#pragma once

#include <string>

namespace morbelt {

// Where the register is when neither --history nor MORBELT_HISTORY names it:
// $XDG_DATA_HOME/morbelt/history.db, else ~/.local/share/morbelt/history.db;
// %LOCALAPPDATA%\Morbelt\history.db on Windows. "" when the environment gives
// no home.
std::string default_register_location();

// The register a program uses: option (the value of --history) when given,
// else MORBELT_HISTORY when set and not empty, else the default. Sets off when
// that value is "off" (recording nothing); from_default when the default was
// taken, whose folder a writer makes.
struct RegisterChoice {
    std::string location;
    bool off = false;
    bool from_default = false;
};
RegisterChoice choose_register(const std::string* option);

// Makes the folders of the default location that do not exist yet; false with
// error when one cannot be made.
bool make_default_folder(const std::string& location, std::string& error);

} // namespace morbelt
