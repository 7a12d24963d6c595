#include "register/register.h"

#include <cmath>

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

// The serial's current record: its newest that made an image.
bool current_record(RegisterStore& store, const std::string& serial, bool& found,
                    UnitRecord& current) {
    std::vector<RegisterRowValues> rows;
    const RegisterTable& units = units_table();
    if (!store.execute(select_all(store, units) +
                           "WHERE id = (SELECT MAX(id) FROM units WHERE serial_number = ? AND "
                           "status IN (?, ?))",
                       {text_value(serial), text_value(STATUS_CONVERTED),
                        text_value(STATUS_CONVERTED_WITHOUT_LOG)},
                       &rows, column_kinds(units))) {
        return false;
    }
    found = !rows.empty();
    if (found) {
        current = unit_from_row(rows[0]);
    }
    return true;
}

// What the register's rules make of a unit that made an image, set beside its
// serial's current record.
void apply_rules(UnitRecord& unit, const UnitRecord& current, const RecordRules& rules) {
    const bool same_files = unit.crf && unit.crt && current.crf && current.crt &&
                            *unit.crf == *current.crf && *unit.crt == *current.crt;
    if (same_files && unit.lot == current.lot) {
        // A re-run: no new image, nothing superseded.
        unit.status = STATUS_UNCHANGED;
        unit.same_as = current.id;
        unit.crf.reset();
        unit.crt.reset();
        unit.image.reset();
        return;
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
        return;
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
    // The rules are applied to copies, so that a group that fails leaves the
    // caller's records as they were, to be recorded again or named.
    std::vector<UnitRecord> recorded = units;
    for (UnitRecord& unit : recorded) {
        if (unit.image && !unit.image_sha256) {
            unit.image_sha256 = digest_of(*unit.image);
        }
    }
    const bool ok =
        in_append(reg, error, [&recorded, &rules](RegisterStore& store, ChainHead& head) {
            for (UnitRecord& unit : recorded) {
                if (makes_image(unit.status) && unit.serial_number) {
                    bool found = false;
                    UnitRecord current;
                    if (!current_record(store, *unit.serial_number, found, current)) {
                        return false;
                    }
                    if (found) {
                        apply_rules(unit, current, rules);
                    }
                }
                RegisterRow row = unit_row(unit);
                if (!append_row(store, head, row)) {
                    return false;
                }
                unit.id = head.id;
                unit.record_sha256 = row.values.back().bytes;
            }
            return true;
        });
    if (ok) {
        units = std::move(recorded);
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
