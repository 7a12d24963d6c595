#include "register/register.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "fingerprint/sha256.h"
#include "register/calibration_drift.h"
#include "register/chain_access.h"

namespace morbelt {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += ',';
        }
        text += item;
    }
    return text;
}

std::string digest_of(const std::string& bytes) {
    return sha256_hex(sha256_of(bytes.data(), bytes.size()));
}

void add_warning(UnitRecord& unit, const char* warning) {
    unit.warnings = unit.warnings && !unit.warnings->empty() ? *unit.warnings + ',' + warning
                                                             : std::string(warning);
}

// The most serials one look-up of current records asks for; a look-up of
// fewer asks for a power of two of them, the last repeated, so that a server
// runs few statements of their own shape, each prepared once.
constexpr std::size_t MOST_SERIALS_ASKED = 256;

// The current record of each of serials (distinct) that has one, by serial: a
// serial's newest record that made an image. One statement for each
// MOST_SERIALS_ASKED of them.
bool current_records(RegisterStore& store, const std::vector<std::string>& serials,
                     std::unordered_map<std::string, UnitRecord>& current) {
    const RegisterTable& table = units_table();
    const std::vector<ValueKind> kinds = column_kinds(table);
    for (std::size_t first = 0; first < serials.size(); first += MOST_SERIALS_ASKED) {
        const std::size_t count = std::min(MOST_SERIALS_ASKED, serials.size() - first);
        const std::size_t asked = std::min(MOST_SERIALS_ASKED, std::bit_ceil(count));
        RegisterRowValues parameters;
        std::string list;
        for (std::size_t i = 0; i < asked; ++i) {
            parameters.push_back(text_value(serials[first + std::min(i, count - 1)]));
            list += i == 0 ? "?" : ", ?";
        }
        parameters.push_back(text_value(STATUS_CONVERTED));
        parameters.push_back(text_value(STATUS_CONVERTED_WITHOUT_LOG));
        const std::string query =
            select_all(store, table) +
            "WHERE id IN (SELECT MAX(id) FROM units WHERE serial_number IN (" + list +
            ") AND status IN (?, ?) GROUP BY serial_number)";
        std::vector<RegisterRowValues> rows;
        if (!store.execute(query, parameters, &rows, kinds)) {
            return false;
        }
        for (const RegisterRowValues& row : rows) {
            UnitRecord unit = unit_from_row(row);
            if (unit.serial_number) {
                std::string serial = *unit.serial_number;
                current.insert_or_assign(std::move(serial), std::move(unit));
            }
        }
    }
    return true;
}

// What the register's rules make of a unit that made an image, set beside its
// serial's current record. A re-run becomes unchanged: true, and its record
// keeps no files and no image of its own (the caller leaves them out).
bool apply_rules(UnitRecord& unit, const UnitRecord& current, const RecordRules& rules) {
    const bool same_files = unit.crf && unit.crt && current.crf && current.crt &&
                            *unit.crf == *current.crf && *unit.crt == *current.crt;
    if (same_files && unit.lot == current.lot) {
        // A re-run: no new image, nothing superseded.
        unit.status = STATUS_UNCHANGED;
        unit.same_as = current.id;
        return true;
    }
    unit.compared_with = current.id;
    if (same_files) {
        add_warning(unit, WARNING_SAME_CALIBRATION);
    }
    AnalogCoeffs before{};
    AnalogCoeffs after{};
    if (!current.crf || !current.crt || !unit.crf || !unit.crt ||
        !read_calibration(*current.crf, *current.crt, before) ||
        !read_calibration(*unit.crf, *unit.crt, after)) {
        return false;
    }
    const CalibrationDrift drift = calibration_drift(before, after);
    if (drift.has_pressure) {
        unit.drift_pressure_percent_fs = drift.pressure_percent_fs;
        // Not a number counts as beyond any limit.
        if (!(drift.pressure_percent_fs <= rules.drift_limit_percent_fs)) {
            add_warning(unit, WARNING_CALIBRATION_DRIFT);
        }
    }
    if (drift.has_temperature) {
        unit.drift_temperature = drift.temperature;
    }
    unit.changed_fields = joined(drift.changed_fields);
    return false;
}

// What recording sets in a unit, as it was before: a group that fails gives
// its units back so, to be recorded again or named, without a copy of each
// unit's files.
struct BeforeRecording {
    std::string status;
    std::optional<std::string> image_sha256;
    std::optional<std::int64_t> same_as;
    std::optional<std::int64_t> compared_with;
    std::optional<double> drift_pressure_percent_fs;
    std::optional<double> drift_temperature;
    std::optional<std::string> changed_fields;
    std::optional<std::string> warnings;
    std::int64_t id = 0;
    std::string record_sha256;
    bool unchanged = false; // made unchanged: its files and image go once recorded
};

BeforeRecording before_recording(const UnitRecord& u) {
    return {.status = u.status,
            .image_sha256 = u.image_sha256,
            .same_as = u.same_as,
            .compared_with = u.compared_with,
            .drift_pressure_percent_fs = u.drift_pressure_percent_fs,
            .drift_temperature = u.drift_temperature,
            .changed_fields = u.changed_fields,
            .warnings = u.warnings,
            .id = u.id,
            .record_sha256 = u.record_sha256};
}

void give_back(UnitRecord& u, BeforeRecording& before) {
    u.status = std::move(before.status);
    u.image_sha256 = std::move(before.image_sha256);
    u.same_as = before.same_as;
    u.compared_with = before.compared_with;
    u.drift_pressure_percent_fs = before.drift_pressure_percent_fs;
    u.drift_temperature = before.drift_temperature;
    u.changed_fields = std::move(before.changed_fields);
    u.warnings = std::move(before.warnings);
    u.id = before.id;
    u.record_sha256 = std::move(before.record_sha256);
}

// Appends rows made by make in one transaction.
template <typename Append> bool in_append(Register& reg, std::string& error, Append append) {
    RegisterStore& store = *reg.store;
    if (!store.begin_append()) {
        error = store.error();
        return false;
    }
    ChainHead head;
    if (!read_chain_head(store, head) || !append(store, head) || !store.commit()) {
        error = store.error();
        store.rollback();
        return false;
    }
    return true;
}

} // namespace

bool record_run(Register& reg, RunRecord& run, std::string& error) {
    return in_append(reg, error, [&run](RegisterStore& store, ChainHead& head) {
        RegisterRow row = run_row(run);
        if (!append_row(store, head, row)) {
            return false;
        }
        run.id = head.id;
        run.record_sha256 = row.values.back().bytes;
        return true;
    });
}

bool record_units(Register& reg, std::vector<UnitRecord>& units, const RecordRules& rules,
                  std::string& error) {
    std::vector<BeforeRecording> before;
    before.reserve(units.size());
    for (UnitRecord& unit : units) {
        before.push_back(before_recording(unit));
        if (unit.image && !unit.image_sha256) {
            unit.image_sha256 = digest_of(*unit.image);
        }
    }
    const RegisterTable& table = units_table();
    const std::size_t dropped_columns[] = {column_index(table, "crf"), column_index(table, "crt"),
                                           column_index(table, "image")};
    const bool ok = in_append(reg, error, [&](RegisterStore& store, ChainHead& head) {
        // The current records of the group's serials, read at once; a serial
        // recorded earlier in the group has that record as its current one.
        std::vector<std::string> serials;
        std::unordered_set<std::string> asked;
        for (const UnitRecord& unit : units) {
            if (makes_image(unit.status) && unit.serial_number &&
                asked.insert(*unit.serial_number).second) {
                serials.push_back(*unit.serial_number);
            }
        }
        std::unordered_map<std::string, UnitRecord> current;
        if (!current_records(store, serials, current)) {
            return false;
        }
        std::unordered_map<std::string, std::size_t> recorded_here; // by serial, its unit
        std::vector<RegisterRowValues> rows;
        rows.reserve(units.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            UnitRecord& unit = units[i];
            if (makes_image(unit.status) && unit.serial_number) {
                const auto here = recorded_here.find(*unit.serial_number);
                if (here != recorded_here.end()) {
                    before[i].unchanged = apply_rules(unit, units[here->second], rules);
                } else if (const auto found = current.find(*unit.serial_number);
                           found != current.end()) {
                    before[i].unchanged = apply_rules(unit, found->second, rules);
                }
            }
            RegisterRow row = unit_row(unit);
            if (before[i].unchanged) {
                for (const std::size_t column : dropped_columns) {
                    row.values[column] = null_value();
                }
            }
            chain_row(head, row);
            unit.id = head.id;
            unit.record_sha256 = row.values.back().bytes;
            if (makes_image(unit.status) && unit.serial_number) {
                recorded_here.insert_or_assign(*unit.serial_number, i);
            }
            rows.push_back(std::move(row.values));
        }
        return rows.empty() || store.insert_rows(table, rows);
    });
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!ok) {
            give_back(units[i], before[i]);
        } else if (before[i].unchanged) {
            units[i].crf.reset();
            units[i].crt.reset();
            units[i].image.reset();
        }
    }
    return ok;
}

bool record_run_end(Register& reg, RunEnd& end, std::string& error) {
    return in_append(reg, error, [&end](RegisterStore& store, ChainHead& head) {
        RegisterRow row = run_end_row(end);
        if (!append_row(store, head, row)) {
            return false;
        }
        end.id = head.id;
        end.record_sha256 = row.values.back().bytes;
        return true;
    });
}

} // namespace morbelt
