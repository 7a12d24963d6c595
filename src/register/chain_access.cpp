/*
 * Reads and extends the chain of records, which runs through all the register's tables with one
 * sequence of ids. The head is read first, then each new row takes the next id and a hash built on
 * the head's, and becomes the head itself. Reading the head and writing the rows belong in one
 * transaction, or another writer's record could take the same id.
 */
#include "register/chain_access.h"

#include <utility>

#include "register/canonical_record.h"

namespace morbelt {

std::string select_all(const RegisterStore& store, const RegisterTable& table) {
    std::string list;
    for (const RegisterColumn& column : table.columns) {
        list += list.empty() ? "" : ", ";
        // A store of an older schema has no such column; a NULL under its name keeps every value
        // at its column's position.
        if (column.since > store.schema_version) {
            list += "NULL AS ";
        }
        list += column.name;
    }
    return "SELECT " + list + " FROM " + table.name + ' ';
}

bool read_chain_head(RegisterStore& store, ChainHead& head) {
    // Each table's newest record, in one statement: a round trip to a server.
    std::string sql;
    const std::vector<const RegisterTable*>& tables = register_tables();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::string name = tables[i]->name;
        sql += i == 0 ? "" : " UNION ALL ";
        sql += "SELECT ";
        sql += std::to_string(i);
        sql += ", id, record_sha256 FROM ";
        sql += name;
        // An empty table has no MAX(id), so it adds no row.
        sql += " WHERE id = (SELECT MAX(id) FROM ";
        sql += name;
        sql += ')';
    }
    std::vector<RegisterRowValues> rows;
    if (!store.execute(sql, {}, &rows, {ValueKind::integer, ValueKind::integer, ValueKind::text})) {
        return false;
    }
    // The newest over all tables; of two with one id, the one of the table
    // named first.
    head = ChainHead{};
    const RegisterRowValues* newest = nullptr;
    std::int64_t newest_table = 0;
    for (const RegisterRowValues& row : rows) {
        if (row.size() != 3 || row[0].kind != ValueKind::integer ||
            row[1].kind != ValueKind::integer) {
            continue;
        }
        // UNION ALL promises no order, so the table's number settles a tie: after id 7 from table
        // 2, id 7 from table 0 replaces it.
        if (row[1].integer > head.id ||
            (newest != nullptr && row[1].integer == head.id && row[0].integer < newest_table)) {
            head.id = row[1].integer;
            newest = &row;
            newest_table = row[0].integer;
        }
    }
    if (newest == nullptr) {
        return true;
    }
    // A head whose hash is no digest chains on from zero; verify names it.
    if ((*newest)[2].kind != ValueKind::text || !digest_from_hex((*newest)[2].bytes, head.hash)) {
        // The id stays, so new ids still follow on; the hash is set whole because a failed
        // conversion may have filled part of it.
        head.hash = chain_start();
    }
    return true;
}

namespace {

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
        // Matched by address: a copy of a table is not found, and append_row then makes the
        // statement itself.
        if (each == &table) {
            return &sql;
        }
    }
    return nullptr;
}

} // namespace

void chain_row(ChainHead& head, RegisterRow& row) {
    // The id must be in place before hashing, since the hash covers it; the last value is not
    // covered and is filled in afterwards.
    row.values.front() = integer_value(head.id + 1);
    head.hash = chained_hash(head.hash, row);
    row.values.back() = text_value(sha256_hex(head.hash));
    head.id += 1;
}

bool append_row(RegisterStore& store, ChainHead& head, RegisterRow& row) {
    // Worked on as a copy, so a failed insert leaves the caller's head where it was, though row is
    // already changed.
    ChainHead next = head;
    chain_row(next, row);
    std::string other;
    const std::string* sql = made_insert_statement(*row.table);
    if (sql == nullptr) {
        other = insert_statement(*row.table);
        sql = &other;
    }
    // In a store that pipelines its appends, true means only that the insert was sent; its failure
    // can surface at a later read or at commit.
    if (!store.execute(*sql, row.values, nullptr, {})) {
        return false;
    }
    head = next;
    return true;
}

bool rows_between(RegisterStore& store, const RegisterTable& table, std::int64_t first,
                  std::int64_t last, std::vector<RegisterRowValues>& rows) {
    return store.execute(select_all(store, table) + "WHERE id >= ? AND id <= ? ORDER BY id",
                         {integer_value(first), integer_value(last)}, &rows, column_kinds(table));
}

} // namespace morbelt
