#include "register/register.h"

#include <cstddef>

#include "digital/digital_coeffs.h"
#include "register/chain_access.h"

namespace morbelt {

namespace {

// superseded_by, beside a unit's columns: the serial's first later record that
// made an image. One statement gives the records and their supersession, so
// that a query of one statement reads one consistent state with no
// transaction around it; the serial's index finds the later records.
constexpr const char* SUPERSEDED_BY =
    ", (SELECT MIN(later.id) FROM units later WHERE later.serial_number = units.serial_number "
    "AND later.status IN (?, ?) AND later.id > units.id)";

// Runs a query of whole unit records, each with superseded_by derived.
bool query_units(RegisterStore& store, const std::string& where, const RegisterRowValues& params,
                 std::vector<UnitRecord>& units, std::string& error) {
    const RegisterTable& table = units_table();
    // select_all gives "SELECT <columns> FROM units ": the derived column goes
    // after the table's, its parameters before the query's.
    std::string sql = select_all(store, table);
    sql.insert(sql.rfind(" FROM "), SUPERSEDED_BY);
    sql += where;
    RegisterRowValues bound{text_value(STATUS_CONVERTED), text_value(STATUS_CONVERTED_WITHOUT_LOG)};
    bound.insert(bound.end(), params.begin(), params.end());
    std::vector<ValueKind> kinds = column_kinds(table);
    kinds.push_back(ValueKind::integer);
    std::vector<RegisterRowValues> rows;
    if (!store.execute(sql, bound, &rows, kinds)) {
        error = store.error();
        return false;
    }
    for (RegisterRowValues& row : rows) {
        const RegisterValue later = row.back();
        row.pop_back();
        UnitRecord unit = unit_from_row(row);
        if (makes_image(unit.status) && unit.serial_number && later.kind == ValueKind::integer) {
            unit.superseded_by = later.integer;
        }
        units.push_back(std::move(unit));
    }
    return true;
}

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
    if (key.size() == 8 && hex_digit(key[0]) >= 0 && hex_digit(key[1]) >= 0) {
        first_byte = hex_digit(key[0]) * 16 + hex_digit(key[1]);
        key.erase(0, 2);
    }
    std::vector<UnitRecord> found;
    if (!query_units(*reg.store, "WHERE serial_number = ? ORDER BY id DESC", {text_value(key)},
                     found, error)) {
        return false;
    }
    for (UnitRecord& unit : found) {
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
    return query_units(*reg.store, "WHERE lot = ? ORDER BY id", {bytes_value(lot)}, units, error);
}

bool units_of_hex(Register& reg, const std::string& hex_sha256, const std::string& image_sha256,
                  std::vector<UnitRecord>& units, std::string& error) {
    // Two statements: the second reads the state the first found no record in.
    RegisterStore& store = *reg.store;
    if (!store.begin_read()) {
        error = store.error();
        return false;
    }
    const bool ok = query_units(store, "WHERE hex_sha256 = ? ORDER BY id DESC",
                                {text_value(hex_sha256)}, units, error) &&
                    (!units.empty() || image_sha256.empty() ||
                     query_units(store, "WHERE image_sha256 = ? ORDER BY id DESC",
                                 {text_value(image_sha256)}, units, error));
    store.rollback();
    return ok;
}

bool unit_by_id(Register& reg, std::int64_t id, UnitRecord& unit, std::string& error) {
    std::vector<UnitRecord> units;
    if (!query_units(*reg.store, "WHERE id = ?", {integer_value(id)}, units, error)) {
        return false;
    }
    if (units.empty()) {
        error = "no unit record " + std::to_string(id) + " in " + reg.location;
        return false;
    }
    unit = std::move(units.front());
    return true;
}

bool all_units(Register& reg, std::vector<UnitRecord>& units, std::string& error) {
    return query_units(*reg.store, "ORDER BY id", {}, units, error);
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
        ok =
            store.execute(select_all(store, run_ends_table()) + "WHERE run = ? ORDER BY id",
                          {integer_value(summary.run.id)}, &ends, column_kinds(run_ends_table())) &&
            store.execute("SELECT COUNT(*) FROM units WHERE run = ?",
                          {integer_value(summary.run.id)}, &count, {ValueKind::integer});
        if (ok) {
            if (!ends.empty()) {
                summary.end = run_end_from_row(ends.front());
            }
            summary.units = count.empty() ? 0 : count[0][0].integer;
            runs.push_back(std::move(summary));
        }
    }
    if (!ok) {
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
    head = ok && found.id != 0 ? sha256_hex(found.hash) : "";
    return ok;
}

} // namespace morbelt
