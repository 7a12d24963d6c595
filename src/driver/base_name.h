#pragma once

#include <cstddef>

namespace morbelt {

// Size of every name buffer: the argument, the base name and each file name.
inline constexpr std::size_t NAME_BUFFER_SIZE = 256;
// Longest base name: every file name adds a four-character extension.
inline constexpr std::size_t MAX_BASE_NAME = NAME_BUFFER_SIZE - 1 - 4;

// Cuts name at its first '.', wherever it stands.
void strip_extension(char* name);

// The message of an argument that does not fit the name buffers.
inline constexpr const char* NAME_TOO_LONG = "File name too long";

// Copies argument into base_name and cuts it at its first '.'. False, with
// base_name unset, when the argument has more than 255 characters or the base
// name more than MAX_BASE_NAME: the names formed from it would not fit.
bool base_name_of(const char* argument, char (&base_name)[NAME_BUFFER_SIZE]);

// Forms base_name followed by extension (e.g. ".CRF") in buffer. The base name
// must be at most MAX_BASE_NAME characters.
void form_file_name(char (&buffer)[NAME_BUFFER_SIZE], const char* base_name, const char* extension);

} // namespace morbelt
