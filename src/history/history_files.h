#pragma once

#include <string>

#include "register/register_records.h"

namespace morbelt {

// The files that morbelt-history writes, each through the one safe
// replacement of the other programs. An existing file is refused unless force
// is set. False with error saying why.

// The exact HEX that morbelt wrote for the record's image, checked against the
// record's hex_sha256.
bool write_record_hex(const UnitRecord& unit, const std::string& path, bool force,
                      std::string& error);

// The record's original NAME.CRF and NAME.CRT into folder, NAME the unit's own.
bool write_record_inputs(const UnitRecord& unit, const std::string& folder, bool force,
                         std::string& error);

// bytes (a register's copy) as path.
bool write_backup(const std::string& bytes, const std::string& path, bool force,
                  std::string& error);

} // namespace morbelt
