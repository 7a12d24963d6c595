#pragma once

#include <cstddef>
#include <string>

namespace morbelt {

// A name as the system's file calls take it: wide on Windows, bytes elsewhere.
#ifdef _WIN32
using NativeString = std::wstring;
#else
using NativeString = std::string;
#endif

// The folder that relative names are taken in; empty: the process's current
// directory. One process can so work in many folders exactly as if it had been
// started in each, and the names it forms and shows stay those of that folder.
void set_working_folder(const std::string& folder);
const std::string& working_folder();

// Whether name does not depend on the folder it is taken in.
bool is_absolute(const std::string& name);

// name, joined to the working folder when it is relative.
std::string in_working_folder(const std::string& name);

// The system's form of name (joined to the working folder). On Windows this is
// the conversion that the narrow C library calls make (the ANSI code page), so
// that every file call, listing, rename and removal sees the same file; a path
// past the classic length limit gets the extended-length form.
NativeString native_name(const std::string& name);

// The program's form of a directory entry's name; false when the name has
// none (on Windows, a character that the code page cannot hold).
bool program_name(const NativeString& native, std::string& name);

// Where a name's last component begins: after its last separator ('/', and
// on Windows also '\\' and a drive's ':').
template <class String> std::size_t last_component(const String& name) {
    for (std::size_t i = name.size(); i > 0; --i) {
        const auto c = name[i - 1];
#ifdef _WIN32
        if (c == '/' || c == '\\' || c == ':') {
            return i;
        }
#else
        if (c == '/') {
            return i;
        }
#endif
    }
    return 0;
}

} // namespace morbelt
