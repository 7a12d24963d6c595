#include "batch_command/batch_register.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <utility>

#include "batch/manifest.h"
#include "fingerprint/sha256.h"
#include "platform/clock_text.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/host_name.h"
#include "platform/work_beside.h"

namespace morbelt {

namespace {

// A coefficient file's bytes: the original data the unit was converted from.
bool read_whole(const std::string& name, std::string& bytes) {
    std::FILE* file = open_for_reading(resolve_file_name(name.c_str()));
    if (file == nullptr) {
        return false;
    }
    bytes.clear();
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    const bool ok = std::ferror(file) == 0;
    // Opened for reading only: closing it loses nothing.
    static_cast<void>(std::fclose(file));
    return ok;
}

std::string digest_of(const std::string& bytes) {
    return sha256_hex(sha256_of(bytes.data(), bytes.size()));
}

// The lot a unit belongs to: the one given, else the folder it was reached in.
std::string lot_of(const UnitReport& report, const RegisterSettings& settings) {
    if (!settings.lot.empty()) {
        return settings.lot;
    }
    std::string folder = report.unit.folder;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder.empty() ? "." : folder;
}

// The record of a unit; log receives the bytes of a run log its group wrote,
// for a fingerprint to be taken off this thread.
UnitRecord unit_record(UnitReport& report, const BatchRegister& history, std::string& log) {
    const RegisterSettings& settings = history.settings;
    UnitRecord u;
    u.run = history.run.id;
    u.lot = lot_of(report, settings);
    u.unit = unit_label(report.unit);
    u.converted_utc =
        report.converted_utc.empty() ? utc_timestamp(std::time(nullptr)) : report.converted_utc;
    u.operator_name = settings.operator_name;
    u.host = history.run.host;
    u.morbelt_version = history.run.morbelt_version;
    u.options = settings.options;
    u.status = status_word(report.status);
    u.message = report.message;
    if (!settings.reason.empty()) {
        u.reason = settings.reason;
    }
    // The files a unit was read from, when it got as far as its files.
    if (report.unit.failure.empty() && report.unit.skip_reason.empty() &&
        report.status != UnitStatus::not_started) {
        // The bytes its reading notes read, when they are the whole file, so
        // that the record and the manifest's fingerprint are of one read.
        InputBytes& read = report.input_bytes;
        const std::string base = report.unit.folder + report.unit.name;
        const auto take_file = [&base](bool whole, std::string& bytes, const std::string& digest,
                                       const char* extension, std::optional<std::string>& kept,
                                       std::optional<std::string>& kept_digest) {
            if (!whole && !read_whole(base + extension, bytes)) {
                return;
            }
            kept_digest = whole && !digest.empty() ? digest : digest_of(bytes);
            kept = std::move(bytes);
        };
        take_file(read.crf_whole, read.crf, report.crf_sha256, ".CRF", u.crf, u.crf_sha256);
        take_file(read.crt_whole, read.crt, report.crt_sha256, ".CRT", u.crt, u.crt_sha256);
    }
    if (report.has_image) {
        u.image = std::string(reinterpret_cast<const char*>(report.image), sizeof report.image);
        u.serial_number = serial_number_of_image(*u.image);
        u.part_number = image_part_number(report.image);
        u.calibration_date = image_calibration_date(report.image);
    }
    if (!report.hex_sha256.empty()) {
        u.hex_sha256 = report.hex_sha256;
    }
    if (report.input_bytes.log_held) {
        log = std::move(report.input_bytes.log);
    } else if (!report.log_file.empty()) {
        // Read back from the disk: its name is the file's own.
        std::string digest = sha256_of_written_file(report.log_file);
        if (!digest.empty()) {
            u.log_sha256 = std::move(digest);
        }
    }
    report.input_bytes = InputBytes{};
    if (report.judged) {
        u.accuracy = accuracy_verdict_name(report.accuracy);
        if (report.has_pressure_error) {
            u.pressure_error_percent_fs = report.pressure_error_percent_fs;
        }
        if (report.has_temperature_error) {
            u.temperature_error = report.temperature_error;
        }
    }
    if (report.inputs_noted) {
        std::string& notes = u.reading_notes.emplace();
        for (const ReadingNote& note : report.input_notes) {
            notes += severity_name(note.severity);
            notes += ' ';
            notes += note.code;
            notes += ": ";
            notes += note.message;
            notes += '\n';
        }
    }
    return u;
}

// The records' rules, their chain and their writing, on the recording thread.
bool record_group(Register& reg, RecordingInFlight& flight, const RecordRules& rules) {
    for (std::size_t i = 0; i < flight.group.size(); ++i) {
        std::string& log = flight.logs[i];
        if (!log.empty()) {
            flight.group[i].log_sha256 = digest_of(log);
            std::string().swap(log);
        }
    }
    return record_units(reg, flight.group, rules, flight.error);
}

// The warnings of the register that the unit's row shows.
void take_back(UnitReport& report, const UnitRecord& unit) {
    report.record_id = unit.id;
    if (unit.drift_pressure_percent_fs) {
        report.has_drift = true;
        report.drift_pressure_percent_fs = *unit.drift_pressure_percent_fs;
    }
    if (unit.warnings) {
        std::size_t start = 0;
        while (start < unit.warnings->size()) {
            std::size_t comma = unit.warnings->find(',', start);
            if (comma == std::string::npos) {
                comma = unit.warnings->size();
            }
            report.warnings.push_back(unit.warnings->substr(start, comma - start));
            start = comma + 1;
        }
    }
}

} // namespace

bool start_register(BatchRegister& history, const RegisterSettings& settings, std::string& error,
                    bool beside) {
    history.settings = settings;
    if (settings.no_history) {
        return true;
    }
    const RegisterChoice choice = choose_register(settings.history);
    if (choice.off) {
        return true;
    }
    if (choice.location.empty()) {
        error = "no place for the register: give --history FILE or --no-history";
        return false;
    }
    if (choice.from_default && !make_default_folder(choice.location, error)) {
        return false;
    }
    const bool server = is_server_location(choice.location);
    history.location = location_without_password(choice.location);
    history.shown = history.location;
#ifndef _WIN32
    // The default as its owner knows it: "~/.local/share/morbelt/history.db".
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts.
    const char* home_variable = std::getenv("HOME");
    const std::string home =
        choice.from_default && home_variable != nullptr ? std::string(home_variable) : "";
    if (!home.empty() && history.shown.compare(0, home.size() + 1, home + '/') == 0) {
        // Formed piece by piece: GCC 12's -Wrestrict misreads "~" + string.
        std::string shown(1, '~');
        shown.append(history.shown, home.size());
        history.shown = std::move(shown);
    }
#endif
    RunRecord& run = history.run;
    run.kind = settings.audit ? RUN_AUDIT : RUN_CONVERT;
    run.started_utc = utc_timestamp(std::time(nullptr));
    run.lot = settings.lot;
    run.operator_name = settings.operator_name;
    run.host = host_name();
    run.morbelt_version = MORBELT_VERSION;
    // A password given in the location (which libpq's own places should hold)
    // is kept out of the register as out of every message.
    run.command_line = settings.command_line;
    if (server && history.shown != choice.location) {
        for (std::size_t at = run.command_line.find(choice.location); at != std::string::npos;
             at = run.command_line.find(choice.location, at + history.shown.size())) {
            run.command_line.replace(at, choice.location.size(), history.shown);
        }
    }
    run.options = settings.options;
    // A server's connection and first statements take a while; they touch no
    // name of the lot's files, so a thread of their own may make them.
    const auto open = [&history, location = choice.location] {
        return open_register(location, RegisterAccess::write, history.reg, history.open_error) &&
               record_run(history.reg, history.run, history.open_error);
    };
    if (beside && server) {
        history.opening = start_beside(open);
        return true;
    }
    if (!open()) {
        error = history.open_error;
        return false;
    }
    history.recording = true;
    return true;
}

bool register_opened(BatchRegister& history, std::string& error) {
    if (!history.opening.valid()) {
        return true;
    }
    if (!history.opening.get()) {
        error = history.open_error;
        return false;
    }
    history.recording = true;
    return true;
}

bool register_unit(BatchRegister& history, std::vector<UnitReport>& reports, std::size_t index) {
    if (!history.recording) {
        return true;
    }
    history.pending.push_back(index);
    return history.pending.size() < REGISTER_GROUP || flush_register(history, reports);
}

namespace {

// Waits for the group being recorded, if any, and takes its outcome back.
bool join_recording(BatchRegister& history, std::vector<UnitReport>& reports) {
    RecordingInFlight& flight = history.flight;
    if (!flight.done.valid()) {
        return true;
    }
    const bool ok = flight.done.get();
    if (ok) {
        for (std::size_t i = 0; i < flight.group.size(); ++i) {
            take_back(reports[flight.reports[i]], flight.group[i]);
        }
        history.recorded += static_cast<std::int64_t>(flight.group.size());
    } else {
        // The group lost and the units waiting since: their files are in
        // place, their records are not.
        history.lost = flight.error;
        for (const std::vector<std::size_t>* units : {&flight.reports, &history.pending}) {
            for (const std::size_t index : *units) {
                history.not_recorded.push_back(unit_label(reports[index].unit));
                reports[index].input_bytes = InputBytes{};
            }
        }
        history.pending.clear();
        history.recording = false;
    }
    flight.reports.clear();
    flight.group.clear(); // the units' files go; the room stays for the next group
    return ok;
}

} // namespace

bool flush_register(BatchRegister& history, std::vector<UnitReport>& reports) {
    // Nothing waiting: the group in flight, if any, goes on meanwhile.
    if (!history.recording || history.pending.empty()) {
        return history.lost.empty();
    }
    if (!join_recording(history, reports)) {
        return false;
    }
    RecordingInFlight& flight = history.flight;
    flight.reports.swap(history.pending);
    // The records are made on this thread: the files they read back are
    // named through its state (a unit's working folder, the folders listed),
    // which the next group's conversion changes.
    flight.logs.resize(flight.reports.size());
    for (std::size_t i = 0; i < flight.reports.size(); ++i) {
        flight.group.push_back(unit_record(reports[flight.reports[i]], history, flight.logs[i]));
    }
    RecordRules rules;
    rules.drift_limit_percent_fs = history.settings.drift_limit_percent_fs;
    Register& reg = history.reg;
    flight.done = start_beside([&reg, &flight, rules] { return record_group(reg, flight, rules); });
    return true;
}

bool finish_register(BatchRegister& history, std::vector<UnitReport>& reports) {
    return flush_register(history, reports) &&
           (!history.recording || join_recording(history, reports));
}

bool end_register(BatchRegister& history, int exit_status, std::string& head, std::string& error) {
    if (!history.recording) {
        return true;
    }
    RunEnd end;
    end.run = history.run.id;
    end.ended_utc = utc_timestamp(std::time(nullptr));
    end.exit_status = exit_status;
    end.units = history.recorded;
    if (!record_run_end(history.reg, end, error)) {
        return false;
    }
    head = end.record_sha256;
    return true;
}

} // namespace morbelt
