#include "register/register_schema.h"

#include <algorithm>

namespace morbelt {

namespace {

constexpr ValueKind I = ValueKind::integer;
constexpr ValueKind R = ValueKind::real;
constexpr ValueKind T = ValueKind::text;
constexpr ValueKind B = ValueKind::bytes;

// The table that names the schema's version: one row.
constexpr const char* VERSION_TABLE = "morbelt_register";

} // namespace

// The columns' order is the order of the canonical serialization: a column is
// only ever added by a new schema version, just before record_sha256 (which
// is never serialized), and serialized only where it is not null.
const RegisterTable& runs_table() {
    static const RegisterTable table{"runs",
                                     {{"id", I, true},
                                      {"kind", T, true},
                                      {"started_utc", T, true},
                                      {"lot", B, true},
                                      {"operator", B, true},
                                      {"host", B, true},
                                      {"morbelt_version", T, true},
                                      {"command_line", B, true},
                                      {"options", B, true},
                                      {"origin_sha256", T, false, 2},
                                      {"origin_station", B, false, 2},
                                      {"record_sha256", T, true}}};
    return table;
}

const RegisterTable& units_table() {
    static const RegisterTable table{"units",
                                     {{"id", I, true},
                                      {"run", I, true},
                                      {"lot", B, true},
                                      {"unit", B, true},
                                      {"converted_utc", T, true},
                                      {"operator", B, true},
                                      {"host", B, true},
                                      {"morbelt_version", T, true},
                                      {"options", B, true},
                                      {"status", T, true},
                                      {"message", B, true},
                                      {"serial_number", T, false},
                                      {"part_number", B, false},
                                      {"calibration_date", B, false},
                                      {"crf_sha256", T, false},
                                      {"crt_sha256", T, false},
                                      {"hex_sha256", T, false},
                                      {"log_sha256", T, false},
                                      {"crf", B, false},
                                      {"crt", B, false},
                                      {"image", B, false},
                                      {"image_sha256", T, false},
                                      {"accuracy", T, false},
                                      {"pressure_error_percent_fs", R, false},
                                      {"temperature_error", R, false},
                                      {"reading_notes", B, false},
                                      {"same_as", I, false},
                                      {"compared_with", I, false},
                                      {"drift_pressure_percent_fs", R, false},
                                      {"drift_temperature", R, false},
                                      {"changed_fields", T, false},
                                      {"warnings", T, false},
                                      {"reason", B, false},
                                      {"origin_sha256", T, false, 2},
                                      {"origin_station", B, false, 2},
                                      {"record_sha256", T, true}}};
    return table;
}

const RegisterTable& run_ends_table() {
    static const RegisterTable table{"run_ends",
                                     {{"id", I, true},
                                      {"run", I, true},
                                      {"ended_utc", T, true},
                                      {"exit_status", I, true},
                                      {"units", I, true},
                                      {"origin_sha256", T, false, 2},
                                      {"origin_station", B, false, 2},
                                      {"record_sha256", T, true}}};
    return table;
}

const std::vector<const RegisterTable*>& register_tables() {
    static const std::vector<const RegisterTable*> tables{&runs_table(), &units_table(),
                                                          &run_ends_table()};
    return tables;
}

std::vector<ValueKind> column_kinds(const RegisterTable& table) {
    std::vector<ValueKind> kinds;
    for (const RegisterColumn& column : table.columns) {
        kinds.push_back(column.kind);
    }
    return kinds;
}

std::string column_list(const RegisterTable& table) {
    std::string list;
    for (const RegisterColumn& column : table.columns) {
        if (!list.empty()) {
            list += ", ";
        }
        list += column.name;
    }
    return list;
}

std::string insert_statement(const RegisterTable& table) {
    std::string sql =
        std::string("INSERT INTO ") + table.name + " (" + column_list(table) + ") VALUES (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        sql += i == 0 ? "?" : ", ?";
    }
    sql += ')';
    return sql;
}

std::size_t column_index(const RegisterTable& table, const char* name) {
    std::size_t i = 0;
    while (i < table.columns.size() && std::string_view(table.columns[i].name) != name) {
        ++i;
    }
    return i;
}

const RegisterValue& row_value(const RegisterRow& row, const char* name) {
    static const RegisterValue none;
    const std::vector<RegisterColumn>& columns = row.table->columns;
    for (std::size_t i = 0; i < columns.size() && i < row.values.size(); ++i) {
        if (std::string_view(columns[i].name) == name) {
            return row.values[i];
        }
    }
    return none;
}

namespace {

std::string type_name(ValueKind kind, const RegisterStore& store) {
    switch (kind) {
    case ValueKind::integer:
        return "BIGINT";
    case ValueKind::real:
        return "DOUBLE PRECISION";
    case ValueKind::bytes:
        return store.bytes_type();
    case ValueKind::text:
    case ValueKind::null:
        break;
    }
    return "TEXT";
}

std::string column_type(const RegisterColumn& column, const RegisterStore& store) {
    std::string sql = type_name(column.kind, store);
    const std::string name = column.name;
    if (name == "id") {
        sql += " PRIMARY KEY";
    } else if (column.required) {
        sql += " NOT NULL";
    }
    if (name == "run") {
        sql += " REFERENCES runs (id)";
    } else if (name == "same_as" || name == "compared_with") {
        sql += " REFERENCES units (id)";
    }
    return sql;
}

// The table as version 1 made it: its columns of that version.
std::string create_table(const RegisterTable& table, const RegisterStore& store) {
    std::string sql = "CREATE TABLE ";
    sql += table.name;
    sql += " (";
    for (const RegisterColumn& column : table.columns) {
        if (column.since != 1) {
            continue;
        }
        const std::string name = column.name;
        if (name != "id") {
            sql += ", ";
        }
        sql += name + ' ' + column_type(column, store);
    }
    sql += ')';
    return sql;
}

// Version 1: the register made anew in an empty database.
std::vector<std::string> make_version_1(const RegisterStore& store) {
    std::vector<std::string> steps;
    steps.push_back(std::string("CREATE TABLE ") + VERSION_TABLE +
                    " (schema_version INTEGER NOT NULL)");
    steps.push_back(std::string("INSERT INTO ") + VERSION_TABLE + " VALUES (0)");
    for (const RegisterTable* table : register_tables()) {
        steps.push_back(create_table(*table, store));
    }
    steps.emplace_back("CREATE INDEX units_serial ON units (serial_number)");
    steps.emplace_back("CREATE INDEX units_lot ON units (lot)");
    steps.emplace_back("CREATE INDEX units_hex ON units (hex_sha256)");
    steps.emplace_back("CREATE INDEX units_image ON units (image_sha256)");
    steps.emplace_back("CREATE INDEX units_run ON units (run)");
    steps.emplace_back("CREATE INDEX run_ends_run ON run_ends (run)");
    return steps;
}

// The columns that version added, at the end of each table's.
std::vector<std::string> added_columns(int version, const RegisterStore& store) {
    std::vector<std::string> steps;
    for (const RegisterTable* table : register_tables()) {
        for (const RegisterColumn& column : table->columns) {
            if (column.since == version) {
                steps.push_back(std::string("ALTER TABLE ") + table->name + " ADD COLUMN " +
                                column.name + ' ' + column_type(column, store));
            }
        }
    }
    return steps;
}

// Version 2: the origin of a record imported from another register, which an
// import looks its records up by.
std::vector<std::string> make_version_2(const RegisterStore& store) {
    std::vector<std::string> steps = added_columns(2, store);
    for (const RegisterTable* table : register_tables()) {
        steps.push_back(std::string("CREATE INDEX ") + table->name + "_origin ON " + table->name +
                        " (origin_sha256)");
    }
    return steps;
}

} // namespace

const std::vector<SchemaMigration>& register_migrations() {
    static const std::vector<SchemaMigration> migrations{&make_version_1, &make_version_2};
    return migrations;
}

namespace {

// The version row of a register; false, with error, when it cannot be read.
bool version_row(RegisterStore& store, const std::string& location, int& version,
                 std::string& error) {
    std::vector<RegisterRowValues> rows;
    if (!store.execute(std::string("SELECT schema_version FROM ") + VERSION_TABLE, {}, &rows,
                       {ValueKind::integer})) {
        error = store.error();
        return false;
    }
    if (rows.size() != 1 || rows[0][0].kind != ValueKind::integer) {
        error = location + " is not a morbelt register: its version table is damaged";
        return false;
    }
    version = static_cast<int>(rows[0][0].integer);
    return true;
}

// What the database holds when it holds no version row to read: nothing
// (version 0), another program's tables, or a register whose version table
// cannot be read (why_not says why).
bool version_from_tables(RegisterStore& store, const std::string& location, int& version,
                         std::string& error, const std::string& why_not) {
    std::vector<std::string> names;
    if (!store.table_names(names)) {
        error = store.error();
        return false;
    }
    if (names.empty()) {
        version = 0;
        return true;
    }
    if (std::find(names.begin(), names.end(), VERSION_TABLE) == names.end()) {
        error = location + " is not a morbelt register: the database holds tables of another "
                           "program";
        return false;
    }
    if (!why_not.empty()) {
        error = why_not;
        return false;
    }
    return version_row(store, location, version, error);
}

// A writer looks at the tables first: a failed statement would end its
// transaction. A reader, in no transaction, reads the version row at once (one
// statement, one round trip to a server; a database's catalog is far slower to
// ask) and looks at the tables only when there is no row to read.
bool read_version(RegisterStore& store, bool writable, const std::string& location, int& version,
                  std::string& error) {
    if (writable) {
        return version_from_tables(store, location, version, error, "");
    }
    if (version_row(store, location, version, error)) {
        return true;
    }
    const std::string why_not = error;
    return version_from_tables(store, location, version, error, why_not);
}

} // namespace

bool prepare_schema(RegisterStore& store, bool writable, bool may_make, const std::string& location,
                    std::string& error) {
    return prepare_schema_with(register_migrations(), store, writable, location, error, may_make);
}

bool prepare_schema_with(const std::vector<SchemaMigration>& migrations, RegisterStore& store,
                         bool writable, const std::string& location, std::string& error,
                         bool may_make) {
    const int known = static_cast<int>(migrations.size());
    // Read and migrated in the writer's transaction, so that two programs
    // opening a new register at once make it once. A reader's one statement
    // needs none.
    if (writable && !store.begin_append()) {
        error = store.error();
        return false;
    }
    int version = 0;
    bool ok = read_version(store, writable, location, version, error);
    if (ok && version > known) {
        error = location + " is a register of a newer morbelt (schema version " +
                std::to_string(version) + "; this program knows versions up to " +
                std::to_string(known) + ")";
        ok = false;
    }
    if (ok && version == 0 && !writable) {
        error = location + " is not a morbelt register: it holds no tables";
        ok = false;
    }
    if (ok && version < known && writable && !may_make) {
        // A station's role may not make tables: the administrator does.
        error = version == 0
                    ? location + " holds no morbelt register: its administrator makes "
                                 "one with morbelt-history init-server"
                    : location + " is a register of an older version (" + std::to_string(version) +
                          "): its administrator migrates it with morbelt-history "
                          "init-server";
        ok = false;
    }
    // A reader takes an older register as it is, never changing it; a writer
    // takes it forward by every step to the newest, in this one transaction:
    // a step that fails leaves the register as it was.
    store.schema_version = version;
    for (int next = version + 1; ok && writable && next <= known; ++next) {
        for (const std::string& step : migrations[next - 1](store)) {
            if (!store.execute(step, {}, nullptr, {})) {
                error = store.error();
                ok = false;
                break;
            }
        }
        if (ok && !store.execute(std::string("UPDATE ") + VERSION_TABLE + " SET schema_version = ?",
                                 {integer_value(next)}, nullptr, {})) {
            error = store.error();
            ok = false;
        }
        store.schema_version = next;
    }
    if (!writable) {
        return ok;
    }
    if (!ok) {
        store.rollback();
        return false;
    }
    if (!store.commit() || !store.ready_for_writing()) {
        error = store.error();
        return false;
    }
    return true;
}

} // namespace morbelt
