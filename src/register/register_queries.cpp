/*
 * Reads units, runs and the chain's head back out of a store. The unit queries all go through
 * query_units, which turns rows into records and then works out superseded_by from the ids of the
 * records that made an image, grouped by serial. Where a query may miss later records of a serial,
 * a second statement looks them up, and read_units holds both statements in one read transaction.
 * Those transactions end in a rollback, as there is nothing to commit.
 */
#include "register/register.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "digital/digital_coeffs.h"
#include "register/chain_access.h"

namespace morbelt {

namespace {

// The ids of the records that made an image, by serial, in order.
using ImagesBySerial = std::unordered_map<std::string, std::vector<std::int64_t>>;

void add_image(ImagesBySerial& images, std::int64_t id, const std::optional<std::string>& serial,
               const std::string& status) {
    // A record without a serial, or whose status makes no image, supersedes nothing, so its id is
    // left out.
    if (serial && makes_image(status)) {
        images[*serial].push_back(id);
    }
}

// superseded_by of each unit that made an image: its serial's first later
// record that made one.
void derive_supersession(std::vector<UnitRecord>& units, ImagesBySerial& images) {
    // upper_bound below needs ascending ids, but they may come newest first, as for
    // units_of_serial, or in no set order from the look-up.
    for (auto& entry : images) {
        std::sort(entry.second.begin(), entry.second.end());
    }
    for (UnitRecord& unit : units) {
        if (!makes_image(unit.status) || !unit.serial_number) {
            continue;
        }
        const auto found = images.find(*unit.serial_number);
        if (found == images.end()) {
            continue;
        }
        // The first id above the unit's own is its successor. With ids 3, 7 and 9, unit 3 gets 7
        // and unit 7 gets 9, while 9 finds nothing later and keeps superseded_by as it is.
        const auto later = std::upper_bound(found->second.begin(), found->second.end(), unit.id);
        if (later != found->second.end()) {
            unit.superseded_by = *later;
        }
    }
}

// Which records the supersession of a query's units is derived from.
enum class LaterRecords {
    given,  // the query gives every record of each serial it gives
    looked, // looked up by a second statement, in the caller's read transaction
};

// Runs a query of whole unit records (where: its WHERE clause, if any; order:
// its ORDER BY), each with superseded_by derived.
bool query_units(RegisterStore& store, const std::string& where, const char* order,
                 const RegisterRowValues& params, LaterRecords later,
                 std::vector<UnitRecord>& units, std::string& error) {
    const RegisterTable& table = units_table();
    std::vector<RegisterRowValues> rows;
    // The clauses are joined as they stand, so order brings its own leading space when where is
    // not empty.
    if (!store.execute(select_all(store, table) + where + order, params, &rows,
                       column_kinds(table))) {
        error = store.error();
        return false;
    }
    // Collected apart from units, so a failure of either statement leaves the caller's list as it
    // was. Success appends to that list and does not replace it.
    std::vector<UnitRecord> found;
    ImagesBySerial images;
    for (const RegisterRowValues& row : rows) {
        found.push_back(unit_from_row(row));
        if (later == LaterRecords::given) {
            add_image(images, found.back().id, found.back().serial_number, found.back().status);
        }
    }
    // A later record of the same serial may lie outside the query. If a serial has image-making
    // record 4 in lot A and 9 in lot B, a query for lot A gives only 4; the look-up gives both,
    // and 4 is marked superseded by 9. The subquery repeats where, so the same params fit both
    // statements.
    if (later == LaterRecords::looked && !found.empty()) {
        rows.clear();
        if (!store.execute("SELECT id, serial_number, status FROM units WHERE serial_number IN "
                           "(SELECT serial_number FROM units " +
                               where + ")",
                           params, &rows, {ValueKind::integer, ValueKind::text, ValueKind::text})) {
            error = store.error();
            return false;
        }
        for (const RegisterRowValues& row : rows) {
            const std::optional<std::string> serial = row[1].kind == ValueKind::text
                                                          ? std::optional<std::string>(row[1].bytes)
                                                          : std::nullopt;
            add_image(images, row[0].integer, serial, row[2].bytes);
        }
    }
    derive_supersession(found, images);
    units.insert(units.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
    return true;
}

// A query and the look-up of its later records, in one consistent state.
template <typename Query> bool read_units(Register& reg, std::string& error, Query query) {
    RegisterStore& store = *reg.store;
    if (!store.begin_read()) {
        error = store.error();
        return false;
    }
    const bool ok = query(store);
    // The query has already set error if it failed; this only ends the read transaction.
    store.rollback();
    return ok;
}

// Takes upper-case digits only, so the text must be upper-cased first; -1 means not a digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

bool units_of_serial(Register& reg, const std::string& serial, std::vector<UnitRecord>& units,
                     std::string& error) {
    std::string key;
    for (const char c : serial) {
        key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // As the image holds it, the serial's four bytes: the first is the image's
    // own, the other three the serial the CRF gives.
    int first_byte = -1;
    // "0D20A517" gives first_byte 13 and key "20A517". A serial of another length, or without two
    // leading hex digits, is looked up whole, and first_byte stays -1, which turns the filter
    // below off.
    if (key.size() == 8 && hex_digit(key[0]) >= 0 && hex_digit(key[1]) >= 0) {
        first_byte = hex_digit(key[0]) * 16 + hex_digit(key[1]);
        key.erase(0, 2);
    }
    std::vector<UnitRecord> found;
    // One statement, in no transaction: it gives every record of the serial,
    // those that superseded others too.
    if (!query_units(*reg.store, "WHERE serial_number = ?", " ORDER BY id DESC", {text_value(key)},
                     LaterRecords::given, found, error)) {
        return false;
    }
    for (UnitRecord& unit : found) {
        // A unit with no image, or one too short to hold the serial, has no first byte to compare
        // and is kept. The cast matters where char is signed: a byte of 0x80 or more would turn
        // negative and never equal first_byte.
        const std::size_t at = offsetof(DigitalCoeffs, serial_number);
        if (first_byte >= 0 && unit.image && unit.image->size() > at &&
            static_cast<unsigned char>((*unit.image)[at]) != first_byte) {
            continue;
        }
        units.push_back(std::move(unit));
    }
    return true;
}

bool units_of_lot(Register& reg, const std::string& lot, std::vector<UnitRecord>& units,
                  std::string& error) {
    return read_units(reg, error, [&](RegisterStore& store) {
        return query_units(store, "WHERE lot = ?", " ORDER BY id", {bytes_value(lot)},
                           LaterRecords::looked, units, error);
    });
}

bool units_of_hex(Register& reg, const std::string& hex_sha256, const std::string& image_sha256,
                  std::vector<UnitRecord>& units, std::string& error) {
    return read_units(reg, error, [&](RegisterStore& store) {
        if (!query_units(store, "WHERE hex_sha256 = ?", " ORDER BY id DESC",
                         {text_value(hex_sha256)}, LaterRecords::looked, units, error)) {
            return false;
        }
        // The image hash is tried only when the HEX hash matched nothing and an image hash was
        // given. The test looks at units itself, so the caller must pass it empty.
        return !units.empty() || image_sha256.empty() ||
               query_units(store, "WHERE image_sha256 = ?", " ORDER BY id DESC",
                           {text_value(image_sha256)}, LaterRecords::looked, units, error);
    });
}

bool unit_by_id(Register& reg, std::int64_t id, UnitRecord& unit, std::string& error) {
    std::vector<UnitRecord> units;
    if (!read_units(reg, error, [&](RegisterStore& store) {
            return query_units(store, "WHERE id = ?", "", {integer_value(id)}, LaterRecords::looked,
                               units, error);
        })) {
        return false;
    }
    // Finding no row is not a store error, so the message is made here; unit is left untouched.
    if (units.empty()) {
        error = "no unit record " + std::to_string(id) + " in " + reg.location;
        return false;
    }
    unit = std::move(units.front());
    return true;
}

bool all_units(Register& reg, std::vector<UnitRecord>& units, std::string& error) {
    // One statement, in no transaction: every record.
    return query_units(*reg.store, "", "ORDER BY id", {}, LaterRecords::given, units, error);
}

bool runs_between(Register& reg, const std::string& since, const std::string& until,
                  std::vector<RunSummary>& runs, std::string& error) {
    RegisterStore& store = *reg.store;
    if (!store.begin_read()) {
        error = store.error();
        return false;
    }
    // The bounds as texts of one form compare as the times they are.
    const RegisterTable& table = runs_table();
    std::vector<RegisterRowValues> rows;
    // Each bound is bound twice, once for the test for "" that switches it off and once for the
    // comparison. Both ends are inclusive.
    bool ok = store.execute(
        select_all(store, table) + "WHERE (? = '' OR started_utc >= ?) AND (? = '' OR started_utc "
                                   "<= ?) ORDER BY id",
        {text_value(since), text_value(since), text_value(until), text_value(until)}, &rows,
        column_kinds(table));
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        RunSummary summary;
        summary.run = run_from_row(rows[i]);
        std::vector<RegisterRowValues> ends;
        std::vector<RegisterRowValues> count;
        // Run for each run inside the same transaction, so its end and its unit count belong to
        // the same state as the run itself.
        ok =
            store.execute(select_all(store, run_ends_table()) + "WHERE run = ? ORDER BY id",
                          {integer_value(summary.run.id)}, &ends, column_kinds(run_ends_table())) &&
            store.execute("SELECT COUNT(*) FROM units WHERE run = ?",
                          {integer_value(summary.run.id)}, &count, {ValueKind::integer});
        if (ok) {
            // A run with no end record keeps end empty; if there were several, the one with the
            // lowest id is taken.
            if (!ends.empty()) {
                summary.end = run_end_from_row(ends.front());
            }
            summary.units = count.empty() ? 0 : count[0][0].integer;
            runs.push_back(std::move(summary));
        }
    }
    if (!ok) {
        // Read before the rollback, while the store's error is still that of the failed statement.
        error = store.error();
    }
    store.rollback();
    return ok;
}

bool register_head(Register& reg, std::string& head, std::string& error) {
    RegisterStore& store = *reg.store;
    if (!store.begin_read()) {
        error = store.error();
        return false;
    }
    ChainHead found;
    const bool ok = read_chain_head(store, found);
    if (!ok) {
        error = store.error();
    }
    store.rollback();
    // An id of 0 marks a register with no records. The head is "" then and also on failure, so
    // only the return value tells the two apart.
    head = ok && found.id != 0 ? sha256_hex(found.hash) : "";
    return ok;
}

} // namespace morbelt
