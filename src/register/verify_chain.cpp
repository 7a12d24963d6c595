/*
 * Checks the register's hash chain inside one read transaction, so that the head and the pages
 * come from the same state. Rows of all tables are merged by id, a page at a time, and each
 * record's hash is recomputed from the previous computed hash and compared with the one stored in
 * its last column. The walk stops at the first mismatch, which is reported in the check; a false
 * return means that the store failed.
 */
#include "register/register.h"

#include <algorithm>

#include "register/canonical_record.h"
#include "register/chain_access.h"

namespace morbelt {

namespace {

// Records are read in pages of ids, a few from each table at a time.
constexpr std::int64_t PAGE = 1000;

struct Entry {
    std::int64_t id = 0;
    const RegisterTable* table = nullptr;
    RegisterRowValues values;
};

bool page_entries(RegisterStore& store, std::int64_t first, std::vector<Entry>& entries) {
    entries.clear();
    for (const RegisterTable* table : register_tables()) {
        std::vector<RegisterRowValues> rows;
        if (!rows_between(store, *table, first, first + PAGE - 1, rows)) {
            return false;
        }
        for (RegisterRowValues& row : rows) {
            // The braces evaluate left to right, so the id is read before the row is moved away.
            entries.push_back({row[0].integer, table, std::move(row)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return true;
}

} // namespace

bool verify_chain(Register& reg, const std::string& head, ChainCheck& check, std::string& error) {
    RegisterStore& store = *reg.store;
    check = ChainCheck{};
    check.head_found = head.empty();
    if (!store.begin_read()) {
        error = store.error();
        return false;
    }
    ChainHead last;
    if (!read_chain_head(store, last)) {
        error = store.error();
        store.rollback();
        return false;
    }
    Sha256Digest previous = chain_start();
    std::int64_t expected = 1;
    std::vector<Entry> entries;
    // Pages cover 1 to 1000, then 1001 to 2000, up to the one that holds the last id.
    for (std::int64_t first = 1; check.holds && first <= last.id; first += PAGE) {
        if (!page_entries(store, first, entries)) {
            error = store.error();
            store.rollback();
            return false;
        }
        for (const Entry& entry : entries) {
            const RegisterRow row{entry.table, entry.values};
            const std::string stored = row.values.back().bytes;
            const Sha256Digest computed = chained_hash(previous, row);
            // A gap in the ids does not fail by itself; expected only chooses the explanation.
            // With ids 1, 2, 4, a mismatch at 4 finds 3 expected and names it as missing.
            if (sha256_hex(computed) != stored) {
                check.holds = false;
                check.broken_id = entry.id;
                check.broken_table = entry.table->name;
                check.why = entry.id != expected
                                ? "the record before it (" + std::to_string(expected) +
                                      ") is missing or out of place"
                                : "its record_sha256 does not match its fields and the "
                                  "record before it (it was changed, or a record before it was "
                                  "removed or moved)";
                break;
            }
            if (!check.head_found && stored == head) {
                check.head_found = true;
            }
            previous = computed;
            ++check.records;
            expected = entry.id + 1;
        }
    }
    // Nothing was written, so rolling back merely ends the read.
    store.rollback();
    if (check.holds) {
        check.head = check.records == 0 ? "" : sha256_hex(previous);
    }
    return true;
}

} // namespace morbelt
