#include "register/chain_access.h"

#include <utility>

#include "register/canonical_record.h"

namespace morbelt {

std::string select_all(const RegisterStore& store, const RegisterTable& table) {
    std::string list;
    for (const RegisterColumn& column : table.columns) {
        list += list.empty() ? "" : ", ";
        if (column.since > store.schema_version) {
            list += "NULL AS ";
        }
        list += column.name;
    }
    return "SELECT " + list + " FROM " + table.name + ' ';
}

bool read_chain_head(RegisterStore& store, ChainHead& head) {
    head = ChainHead{};
    const RegisterTable* newest = nullptr;
    for (const RegisterTable* table : register_tables()) {
        std::vector<RegisterRowValues> rows;
        if (!store.execute(std::string("SELECT MAX(id) FROM ") + table->name, {}, &rows,
                           {ValueKind::integer})) {
            return false;
        }
        if (!rows.empty() && rows[0][0].kind == ValueKind::integer &&
            rows[0][0].integer > head.id) {
            head.id = rows[0][0].integer;
            newest = table;
        }
    }
    if (newest == nullptr) {
        return true;
    }
    std::vector<RegisterRowValues> rows;
    if (!store.execute(std::string("SELECT record_sha256 FROM ") + newest->name + " WHERE id = ?",
                       {integer_value(head.id)}, &rows, {ValueKind::text})) {
        return false;
    }
    // A head whose hash is no digest chains on from zero; verify names it.
    if (rows.empty() || !digest_from_hex(rows[0][0].bytes, head.hash)) {
        head.hash = chain_start();
    }
    return true;
}

namespace {

std::string insert_statement(const RegisterTable& table) {
    std::string sql =
        std::string("INSERT INTO ") + table.name + " (" + column_list(table) + ") VALUES (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        sql += i == 0 ? "?" : ", ?";
    }
    sql += ')';
    return sql;
}

// The INSERT of each of the register's tables, made once: a lot appends a
// row per unit.
const std::string* made_insert_statement(const RegisterTable& table) {
    static const std::vector<std::pair<const RegisterTable*, std::string>> made = [] {
        std::vector<std::pair<const RegisterTable*, std::string>> statements;
        for (const RegisterTable* each : register_tables()) {
            statements.emplace_back(each, insert_statement(*each));
        }
        return statements;
    }();
    for (const auto& [each, sql] : made) {
        if (each == &table) {
            return &sql;
        }
    }
    return nullptr;
}

} // namespace

bool append_row(RegisterStore& store, ChainHead& head, RegisterRow& row) {
    row.values.front() = integer_value(head.id + 1);
    const Sha256Digest hash = chained_hash(head.hash, row);
    row.values.back() = text_value(sha256_hex(hash));
    std::string other;
    const std::string* sql = made_insert_statement(*row.table);
    if (sql == nullptr) {
        other = insert_statement(*row.table);
        sql = &other;
    }
    if (!store.execute(*sql, row.values, nullptr, {})) {
        return false;
    }
    head.id += 1;
    head.hash = hash;
    return true;
}

bool rows_between(RegisterStore& store, const RegisterTable& table, std::int64_t first,
                  std::int64_t last, std::vector<RegisterRowValues>& rows) {
    return store.execute(select_all(store, table) + "WHERE id >= ? AND id <= ? ORDER BY id",
                         {integer_value(first), integer_value(last)}, &rows, column_kinds(table));
}

} // namespace morbelt
