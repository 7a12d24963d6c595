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

// Whether location names a register on a PostgreSQL server rather than a
// file: a connection URI (it begins with "postgresql://" or "postgres://"),
// or a key-value connection string (it begins, after any spaces, with a
// keyword of lower-case letters and '_' followed by '=' or by spaces and '=',
// as "host=register.lab.local dbname=morbelt" does). A file whose name begins
// so is named with a folder in front: "./host=a.db".
bool is_server_location(const std::string& location);

// location as messages, manifests, reports and records show it: a server's
// location without its password (the URI's "user:password@" loses
// ":password", a "password" parameter of a URI or a key-value string is left
// out); a file's location as it is.
std::string location_without_password(const std::string& location);

// Makes the folders of the default location that do not exist yet; false with
// error when one cannot be made.
bool make_default_folder(const std::string& location, std::string& error);

} // namespace morbelt
