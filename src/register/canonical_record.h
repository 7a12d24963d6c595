#pragma once

#include <string>

#include "fingerprint/sha256.h"
#include "register/register_schema.h"

namespace morbelt {

// The canonical serialization of a record: every stored field but its
// record_sha256, in its table's column order, each with its column's name; a
// field of a column that a later schema version added (the origin_sha256 and
// origin_station of version 2) only where it is not null. It stays as it is
// across versions: a record written before a column existed keeps its hash.
//
//   record  = string(table name) u64(number of fields serialized) field...
//   field   = string(column name) kind value
//   kind    = 'N' (null) | 'I' (integer) | 'R' (real) | 'T' (text) | 'B' (bytes)
//   value   = nothing for 'N'; for 'I' the number as 8 bytes, two's
//             complement; for 'R' the IEEE 754 double's 8 bytes; for 'T' and
//             'B' string(the bytes)
//   string  = u64(length) the bytes
//   u64     = 8 bytes
// Every number is written most significant byte first.
std::string canonical_serialization(const RegisterRow& row);

// The chain's first link: the "previous hash" of the first record, 32 zero
// bytes.
Sha256Digest chain_start();

// record_sha256: SHA-256 of the previous record's hash (its 32 bytes) followed
// by the record's canonical serialization.
Sha256Digest chained_hash(const Sha256Digest& previous, const RegisterRow& row);

// The digest that 64 hexadecimal digits give; false when text is no digest.
bool digest_from_hex(const std::string& text, Sha256Digest& digest);

} // namespace morbelt
