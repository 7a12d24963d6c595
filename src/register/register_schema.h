#pragma once

#include <string>
#include <vector>

#include "register/register_store.h"
#include "register/register_value.h"

namespace morbelt {

// The version of the register's tables that this program writes. A register of
// an older version is migrated forward when it is opened for writing; one of a
// newer version is refused.
// Version 2 added the origin of a record imported from another register.
inline constexpr int REGISTER_SCHEMA_VERSION = 2;

struct RegisterColumn {
    const char* name;
    ValueKind kind;
    bool required;
    // The version that added the column: one added after the first is
    // serialized only where it is not null (canonical_record.h).
    int since = 1;
};

// One of the register's tables. Its first column is "id", the record's place in
// the chain (one sequence over all tables), its last "record_sha256"; before
// that, in every table, "origin_sha256" and "origin_station": the
// record_sha256 and the station (host) of the record this one was imported
// from, null for a record made here.
struct RegisterTable {
    const char* name;
    std::vector<RegisterColumn> columns;
};

// The runs, their units and the runs' ends: the three kinds of record.
const RegisterTable& runs_table();
const RegisterTable& units_table();
const RegisterTable& run_ends_table();
const std::vector<const RegisterTable*>& register_tables();

// A record as its table's columns hold it, in column order.
struct RegisterRow {
    const RegisterTable* table = nullptr;
    RegisterRowValues values;
};

// The kinds of a table's columns, in order, for RegisterStore::execute.
std::vector<ValueKind> column_kinds(const RegisterTable& table);
// "id, run, lot, ...", the columns of a SELECT.
std::string column_list(const RegisterTable& table);
// "INSERT INTO <table> (<columns>) VALUES (?, ...)", one row's.
std::string insert_statement(const RegisterTable& table);
// The place of the column name in table; its number of columns when none.
std::size_t column_index(const RegisterTable& table, const char* name);
// The value of the column name of row; a null value when there is none.
const RegisterValue& row_value(const RegisterRow& row, const char* name);

// The statements that take a register from one version to the next.
using SchemaMigration = std::vector<std::string> (*)(const RegisterStore& store);

// The program's migrations, the one at [i] making version i + 1 (version 1
// makes the register in an empty database). A new version appends its step,
// and raises REGISTER_SCHEMA_VERSION to the count.
const std::vector<SchemaMigration>& register_migrations();

// Makes or migrates the register's tables so that the store holds a register
// of REGISTER_SCHEMA_VERSION, in one transaction (when writable and may_make),
// or checks that it holds one that this program may write (writable) or read.
// False, with error, when the database holds other tables than a register's,
// a register of a newer version, or (not may_make) no register of this
// version. location names the register in messages.
bool prepare_schema(RegisterStore& store, bool writable, bool may_make, const std::string& location,
                    std::string& error);
// prepare_schema with migrations in place of the program's: the newest
// version is their count. For proving a migration before it ships.
bool prepare_schema_with(const std::vector<SchemaMigration>& migrations, RegisterStore& store,
                         bool writable, const std::string& location, std::string& error,
                         bool may_make = true);

} // namespace morbelt
