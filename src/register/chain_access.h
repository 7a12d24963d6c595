#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fingerprint/sha256.h"
#include "register/register_schema.h"
#include "register/register_store.h"

namespace morbelt {

// The newest record of the chain, in a transaction of the store.
struct ChainHead {
    std::int64_t id = 0; // 0 for an empty register
    Sha256Digest hash{};
};

bool read_chain_head(RegisterStore& store, ChainHead& head);

// Gives row the next id after head and its record_sha256 (the row's first and
// last values), and moves head on to it, writing nothing: for rows appended
// together with RegisterStore::insert_rows.
void chain_row(ChainHead& head, RegisterRow& row);

// Appends row after head, in the append transaction: gives it the next id and
// its record_sha256 (the row's first and last values), and moves head on.
bool append_row(RegisterStore& store, ChainHead& head, RegisterRow& row);

// The rows of table with ids from first to last, in order.
bool rows_between(RegisterStore& store, const RegisterTable& table, std::int64_t first,
                  std::int64_t last, std::vector<RegisterRowValues>& rows);

// "SELECT <columns> FROM <table> " for a query of whole records.
std::string select_all(const RegisterStore& store, const RegisterTable& table);

} // namespace morbelt
