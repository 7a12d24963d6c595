#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "batch/group_commit.h"
#include "batch/run_unit.h"
#include "register/register.h"
#include "register/register_location.h"

namespace morbelt {

// How morbelt-batch records a lot into the calibration register.
struct RegisterSettings {
    const std::string* history = nullptr; // --history FILE, when given
    bool no_history = false;              // --no-history
    std::string operator_name;            // --operator, else the system's user
    std::string reason;                   // --reason, "" when not given
    double drift_limit_percent_fs = 0.05; // --drift-limit
    bool audit = false;                   // --check
    std::string lot;                      // --lot, "" when not given
    std::string command_line;
    std::string options; // the options that change results
};

// A group being recorded on a thread of its own while the batch converts the
// next: its records and the places of its units' reports.
// Until the batch has waited for it, only that thread touches the job and
// the register's connection; the reports are the batch's alone.
struct RecordingInFlight {
    std::vector<std::size_t> reports;
    // Kept from group to group, so that each group fills memory already in
    // use instead of fresh pages.
    std::vector<UnitRecord> group;
    // The run logs whose fingerprints that thread takes, one per record
    // (empty: none, or taken already).
    std::vector<std::string> logs;
    std::string error;
    std::future<bool> done; // valid from the hand-off until the wait
};

// The register of one batch: opened before the first unit, written in groups
// of units after their files are durable.
struct BatchRegister {
    bool recording = false;
    Register reg;
    std::string location;
    std::string shown; // the location as the summary names it
    RegisterSettings settings;
    RunRecord run;
    std::vector<std::size_t> pending; // reports waiting for the next group
    RecordingInFlight flight;         // at most one group at a time
    std::int64_t recorded = 0;        // unit records written
    std::string lost;                 // why the register could not be written, once it could not
    std::vector<std::string> not_recorded; // the units whose group was lost
    // A server register being opened on a thread of its own while the first
    // group is converted; until waited for, only that thread touches reg,
    // run and open_error.
    std::future<bool> opening;
    std::string open_error;
};

// Units in one transaction at most: a lot's groups cost a sync each, not a
// unit. A converted lot records each group of its group commit (at most this
// many units) once the group is durable; an audit records in groups as well.
inline constexpr std::size_t REGISTER_GROUP = GROUP_UNITS;

// Opens the register (unless recording is off) and records the run's start.
// False with error, a sentence naming the register, when it cannot be used:
// the batch then ends with exit status 2 before its first unit. With beside,
// a register on a server is opened on a thread of its own instead, and
// register_opened tells the outcome.
bool start_register(BatchRegister& history, const RegisterSettings& settings, std::string& error,
                    bool beside = false);

// Waits for a register being opened beside the batch, if any; false with
// error as start_register. Called before the lot's first file is made.
bool register_opened(BatchRegister& history, std::string& error);

// Takes the finished unit reports[index]; records the group when it is full.
// False when the register could not be written (history.lost says why).
bool register_unit(BatchRegister& history, std::vector<UnitReport>& reports, std::size_t index);

// With units waiting: waits for the group being recorded, if any, takes its
// outcome into the reports (record id, drift, warnings), and hands the units
// waiting to a thread of their own, as the next group. False once the
// register could not be written: a lost group is found at the next call, and
// the units waiting then, whose files are in place too, are not recorded.
bool flush_register(BatchRegister& history, std::vector<UnitReport>& reports);

// Records the units still waiting and waits for the last group; false as
// register_unit. After it, the reports are final and the register is the
// batch's own again.
bool finish_register(BatchRegister& history, std::vector<UnitReport>& reports);

// Records the run's end with the batch's exit status and gives the register's
// head; false with error when it could not be written.
bool end_register(BatchRegister& history, int exit_status, std::string& head, std::string& error);

} // namespace morbelt
