#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "register/register_records.h"
#include "register/register_store.h"

namespace morbelt {

// The calibration register: every unit that morbelt-batch converts, audits or
// refuses, in a chain of records that are only ever added. Its rules are
// written once, here, on a RegisterStore; where the rows live is the store's.
struct Register {
    std::unique_ptr<RegisterStore> store;
    std::string location; // as messages show it: a server's without its password
    bool writable = false;
    bool server = false; // on a PostgreSQL server, not in a file
};

// make: as write, and makes or migrates a server's register (a file's is made
// and migrated by every writer).
enum class RegisterAccess { read, write, make };

// Opens the register at location: a file, or a register on a PostgreSQL server
// (is_server_location). For writing, makes a file that does not exist and
// migrates an older one; a server's register must have been made (make);
// for reading, it must exist. False, with error a sentence naming it (never
// with its password), when it cannot be used.
bool open_register(const std::string& location, RegisterAccess access, Register& reg,
                   std::string& error, int busy_timeout_ms = -1);

// The station role's name: a station's login role is made a member of it.
inline constexpr const char* STATION_ROLE = "morbelt_station";

// Makes or migrates the register on the server at location, and the role
// morbelt_station, which may SELECT and INSERT on the register's tables and
// nothing else (no UPDATE, DELETE or DDL). Run by the lab's administrator,
// again after an upgrade; a register already made is left as it is. shown is
// the location without its password. False with error otherwise.
bool make_server_register(const std::string& location, std::string& shown, std::string& error);

// What recording a group of units decides.
struct RecordRules {
    double drift_limit_percent_fs = 0.05; // calibration_drift above this
};

// Appends the start of a run; gives it its id and record_sha256.
bool record_run(Register& reg, RunRecord& run, std::string& error);

// Appends a group of units in one transaction, each after the rules: a
// converted unit whose CRF and CRT are byte-identical to those of its serial's
// current record in the same lot becomes "unchanged", pointing to that
// record; one from another lot gets the warning same_calibration; any other
// converted unit of a serial with a current record supersedes it, with the
// drift between the two calibrations and calibration_drift above the limit.
// Gives every unit its id, record_sha256 and what the rules decided. Nothing
// of the group is recorded when it fails.
bool record_units(Register& reg, std::vector<UnitRecord>& units, const RecordRules& rules,
                  std::string& error);

// Appends the end of a run.
bool record_run_end(Register& reg, RunEnd& end, std::string& error);

// A run with its end, when it has one.
struct RunSummary {
    RunRecord run;
    std::optional<RunEnd> end;
    std::int64_t units = 0; // unit records of the run
};

// Queries; every unit comes with superseded_by derived.
// The serial's records, newest first; serial as the CRF writes it ("20A517")
// or as the image holds it ("0D20A517"), in any case.
bool units_of_serial(Register& reg, const std::string& serial, std::vector<UnitRecord>& units,
                     std::string& error);
// A lot's records, in the order recorded.
bool units_of_lot(Register& reg, const std::string& lot, std::vector<UnitRecord>& units,
                  std::string& error);
// The records whose HEX file had these bytes, else whose image is image.
bool units_of_hex(Register& reg, const std::string& hex_sha256, const std::string& image_sha256,
                  std::vector<UnitRecord>& units, std::string& error);
// One record; false with error "no record ID" when there is none.
bool unit_by_id(Register& reg, std::int64_t id, UnitRecord& unit, std::string& error);
// Every unit record, in order.
bool all_units(Register& reg, std::vector<UnitRecord>& units, std::string& error);
// The runs started within [since, until] (UTC texts; "" for no bound).
bool runs_between(Register& reg, const std::string& since, const std::string& until,
                  std::vector<RunSummary>& runs, std::string& error);

// The register's head: the hash of its newest record ("" when it has none).
bool register_head(Register& reg, std::string& head, std::string& error);

// What walking the chain found.
struct ChainCheck {
    std::int64_t records = 0; // records that hold, from the first
    bool holds = true;
    std::int64_t broken_id = 0; // the first record that does not hold
    std::string broken_table;   // its table
    std::string why;            // what is wrong with it
    std::string head;           // the last record's hash, when the chain holds
    bool head_found = true;     // the --head hash is that of a record that holds
};

// Walks every record in order, recomputing each hash from the one before.
// head, when not empty, must be the record_sha256 of a record that holds.
bool verify_chain(Register& reg, const std::string& head, ChainCheck& check, std::string& error);

// What an import did.
struct ImportCount {
    std::int64_t imported = 0; // records appended
    std::int64_t already = 0;  // records imported before, left out
    std::string head;          // the register's head after it
};

// Appends every record of from (a station's register) to into, in order, in
// one transaction: each keeps its fields, with origin_sha256 its record_sha256
// there and origin_station its station (its host), points to the imported
// records it pointed to, and is chained into into's chain. A record imported
// before (found by its origin) is left out, so importing a register again
// imports only what it recorded since. from's chain must hold.
bool import_register(Register& into, Register& from, ImportCount& count, std::string& error);

// The register's bytes as a register file, one consistent state; a server's
// register is copied record by record, hashes and all.
bool register_copy(Register& reg, std::string& bytes, std::string& error);

} // namespace morbelt
