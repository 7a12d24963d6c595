#include "register/register.h"

#include <cmath>
#include <optional>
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

// The query of a serial's current record: its newest that made an image.
std::string current_record_query(const RegisterStore& store) {
    return select_all(store, units_table()) +
           "WHERE id = (SELECT MAX(id) FROM units WHERE serial_number = ? AND status IN (?, ?))";
}

// Its parameters, made once for a group: the serial, set by current_record,
// and the statuses that made an image.
RegisterRowValues current_record_parameters() {
    return {text_value(""), text_value(STATUS_CONVERTED), text_value(STATUS_CONVERTED_WITHOUT_LOG)};
}

bool current_record(RegisterStore& store, const std::string& query,
                    const std::vector<ValueKind>& kinds, RegisterRowValues& parameters,
                    const std::string& serial, bool& found, UnitRecord& current) {
    std::vector<RegisterRowValues> rows;
    parameters[0].bytes = serial;
    if (!store.execute(query, parameters, &rows, kinds)) {
        return false;
    }
    found = !rows.empty();
    if (found) {
        current = unit_from_row(rows[0]);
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
        const std::string query = current_record_query(store);
        const std::vector<ValueKind> kinds = column_kinds(table);
        RegisterRowValues parameters = current_record_parameters();
        for (std::size_t i = 0; i < units.size(); ++i) {
            UnitRecord& unit = units[i];
            if (makes_image(unit.status) && unit.serial_number) {
                bool found = false;
                UnitRecord current;
                if (!current_record(store, query, kinds, parameters, *unit.serial_number, found,
                                    current)) {
                    return false;
                }
                if (found) {
                    before[i].unchanged = apply_rules(unit, current, rules);
                }
            }
            RegisterRow row = unit_row(unit);
            if (before[i].unchanged) {
                for (const std::size_t column : dropped_columns) {
                    row.values[column] = null_value();
                }
            }
            if (!append_row(store, head, row)) {
                return false;
            }
            unit.id = head.id;
            unit.record_sha256 = std::move(row.values.back().bytes);
        }
        return true;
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
