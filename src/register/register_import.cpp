#include <algorithm>
#include <map>

#include "register/chain_access.h"
#include "register/register.h"
#include "register/sqlite_store.h"

namespace morbelt {

namespace {

// Records are read in pages of ids, a few from each table at a time.
constexpr std::int64_t PAGE = 1000;

// The records with ids first to first + PAGE - 1, of every table, in order.
bool page_rows(RegisterStore& store, std::int64_t first, std::vector<RegisterRow>& page) {
    page.clear();
    for (const RegisterTable* table : register_tables()) {
        std::vector<RegisterRowValues> rows;
        if (!rows_between(store, *table, first, first + PAGE - 1, rows)) {
            return false;
        }
        for (RegisterRowValues& row : rows) {
            page.push_back({table, std::move(row)});
        }
    }
    std::stable_sort(page.begin(), page.end(), [](const RegisterRow& a, const RegisterRow& b) {
        return a.values.front().integer < b.values.front().integer;
    });
    return true;
}

// Calls take(row) for every record of store, in the chain's order, in a read
// transaction.
template <typename Take> bool each_record(RegisterStore& store, Take take) {
    if (!store.begin_read()) {
        return false;
    }
    ChainHead last;
    bool ok = read_chain_head(store, last);
    std::vector<RegisterRow> page;
    for (std::int64_t first = 1; ok && first <= last.id; first += PAGE) {
        ok = page_rows(store, first, page);
        for (std::size_t i = 0; ok && i < page.size(); ++i) {
            ok = take(page[i]);
        }
    }
    store.rollback();
    return ok;
}

// The id of the record of table imported from the record whose hash is
// origin; 0 when there is none.
bool imported_id(RegisterStore& store, const RegisterTable& table, const std::string& origin,
                 std::int64_t& id) {
    std::vector<RegisterRowValues> rows;
    if (!store.execute(std::string("SELECT id FROM ") + table.name + " WHERE origin_sha256 = ?",
                       {text_value(origin)}, &rows, {ValueKind::integer})) {
        return false;
    }
    id = rows.empty() ? 0 : rows[0][0].integer;
    return true;
}

} // namespace

bool import_register(Register& into, Register& from, ImportCount& count, std::string& error) {
    count = ImportCount{};
    ChainCheck check;
    if (!verify_chain(from, "", check, error)) {
        return false;
    }
    if (!check.holds) {
        error = from.location + ": its chain is broken at record " +
                std::to_string(check.broken_id) +
                " (morbelt-history verify says more); nothing imported";
        return false;
    }
    RegisterStore& store = *into.store;
    if (!store.begin_append()) {
        error = store.error();
        return false;
    }
    ChainHead head;
    // The ids of the imported register's records in this one, for the
    // records that point to them; the station of each run.
    std::map<std::int64_t, std::int64_t> ids;
    std::map<std::int64_t, std::string> stations;
    bool failed_here = false;
    const auto take = [&](RegisterRow& row) {
        const RegisterTable& table = *row.table;
        const std::int64_t old_id = row.values.front().integer;
        const std::string origin = row.values.back().bytes;
        const std::size_t run_at = column_index(table, "run");
        const std::size_t host_at = column_index(table, "host");
        std::string station;
        if (host_at < row.values.size()) {
            station = row.values[host_at].bytes;
        } else if (run_at < row.values.size()) {
            station = stations[row.values[run_at].integer];
        }
        if (&table == &runs_table()) {
            stations[old_id] = station;
        }
        std::int64_t existing = 0;
        if (!imported_id(store, table, origin, existing)) {
            failed_here = true;
            return false;
        }
        if (existing != 0) {
            ids[old_id] = existing;
            ++count.already;
            return true;
        }
        for (const char* reference : {"run", "same_as", "compared_with"}) {
            const std::size_t at = column_index(table, reference);
            if (at < row.values.size() && row.values[at].kind == ValueKind::integer) {
                const auto found = ids.find(row.values[at].integer);
                row.values[at] = found != ids.end() ? integer_value(found->second) : null_value();
            }
        }
        // A record imported before keeps the origin it was given there.
        const std::size_t origin_at = column_index(table, "origin_sha256");
        if (row.values[origin_at].kind == ValueKind::null) {
            row.values[origin_at] = text_value(origin);
            row.values[column_index(table, "origin_station")] = bytes_value(station);
        }
        if (!append_row(store, head, row)) {
            failed_here = true;
            return false;
        }
        ids[old_id] = head.id;
        ++count.imported;
        return true;
    };
    const bool ok = read_chain_head(store, head) && each_record(*from.store, take);
    if (!ok) {
        error = failed_here ? store.error() : from.store->error();
        store.rollback();
        return false;
    }
    if (!store.commit()) {
        error = store.error();
        store.rollback();
        return false;
    }
    count.head = head.id == 0 ? "" : sha256_hex(head.hash);
    return true;
}

bool register_copy(Register& reg, std::string& bytes, std::string& error) {
    if (!reg.server) {
        if (!reg.store->file_copy(bytes)) {
            error = reg.store->error();
            return false;
        }
        return true;
    }
    // A server's register copied record by record, hashes and all, into a
    // register file made in memory: one consistent state of the server's.
    std::unique_ptr<RegisterStore> copy = open_sqlite_memory_store(error);
    if (!copy || !prepare_schema(*copy, true, true, "the copy", error)) {
        return false;
    }
    if (!copy->begin_append()) {
        error = copy->error();
        return false;
    }
    const auto take = [&copy](RegisterRow& row) {
        std::string sql = std::string("INSERT INTO ") + row.table->name + " (" +
                          column_list(*row.table) + ") VALUES (";
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            sql += i == 0 ? "?" : ", ?";
        }
        sql += ')';
        return copy->execute(sql, row.values, nullptr, {});
    };
    if (!each_record(*reg.store, take)) {
        error = !copy->error().empty() ? copy->error() : reg.store->error();
        copy->rollback();
        return false;
    }
    if (!copy->commit() || !copy->file_copy(bytes)) {
        error = copy->error();
        return false;
    }
    return true;
}

} // namespace morbelt
