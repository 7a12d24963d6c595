#include "batch_command/batch_command.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "batch/check_unit.h"
#include "batch/console_lines.h"
#include "batch/group_commit.h"
#include "batch/interrupt.h"
#include "batch/lot_checks.h"
#include "batch/manifest.h"
#include "batch/output_paths.h"
#include "batch/progress.h"
#include "batch/run_unit.h"
#include "batch/units.h"
#include "batch_command/batch_register.h"
#include "fingerprint/sha256.h"
#include "options/option_parser.h"
#include "platform/clock_text.h"
#include "platform/console.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/host_name.h"
#include "platform/native_name.h"
#include "platform/replace_file.h"
#include "platform/user_name.h"
#include "report/lot_report.h"

namespace morbelt {

namespace {

constexpr const char* USAGE =
    "Usage: morbelt-batch [OPTIONS] PATH...\n"
    "\n"
    "Converts a lot of transducers, each exactly as 'morbelt NAME' run in its\n"
    "folder would, without banner, pause or prompt. A PATH that is a directory\n"
    "gives every unit of its .CRF and .CRT files; any other PATH names one\n"
    "unit, its last component cut at its first '.' (lot7/PT1.CRF is PT1 in lot7).\n"
    "\n"
    "  --manifest FILE  write a CSV line per unit to FILE ('-': standard output)\n"
    "  --report FILE    write the lot report, one HTML page, to FILE\n"
    "  --lot ID         name the lot in the manifest and the report\n"
    "  --recursive      take the units of every folder below a PATH too\n"
    "  --verify         read every HEX file back and compare it with its image\n"
    "  --dry-run        read and check every unit, write no file\n"
    "  --check          audit a lot on disk: compare every NAME.HEX with the image\n"
    "                   its CRF and CRT give; write nothing but the manifest\n"
    "                   and the report\n"
    "  --accuracy MODE  enforce (the default): a unit whose image does not\n"
    "                   reproduce its calibration is inaccurate and fails;\n"
    "                   report: judge and show, fail nothing; off: no judgement\n"
    "  --tolerance-p PERCENT_FS  largest pressure error that passes (0.01)\n"
    "  --tolerance-t UNITS       largest temperature error that passes (0.01)\n"
    "  --inputs MODE    enforce (the default): a unit whose CRF or CRT holds what\n"
    "                   the readers take otherwise (a decimal comma, a serial that\n"
    "                   is not hexadecimal) is suspect-input and fails; report:\n"
    "                   show the notes, fail nothing; off: make no notes\n"
    "  --keep-rejected-hex  leave a rejected image at NAME.HEX and an earlier\n"
    "                   NAME.HEX of a failed unit in place, where a programmer\n"
    "                   would load them (by default they are set aside as\n"
    "                   NAME.HEX.rejected and NAME.HEX.stale)\n"
    "  --history FILE   record the lot in the register FILE (default:\n"
    "                   MORBELT_HISTORY, else the user's data folder)\n"
    "  --no-history     record nothing (also MORBELT_HISTORY=off)\n"
    "  --operator NAME  the operator recorded (default: the system's user name)\n"
    "  --reason TEXT    why the lot's serials are converted again, recorded\n"
    "  --drift-limit PERCENT_FS  warn calibration_drift where a serial's pressure\n"
    "                   calibration moved more than this since its last (0.05)\n"
    "  --list           print a line for every unit, not only the failed ones\n"
    "  --quiet          draw no progress line\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "An option's value follows it as the next argument or after '='\n"
    "(--manifest FILE, --manifest=FILE).\n"
    "\n"
    "Exit status: 0 when every unit converted (with --check: matches, and no\n"
    "HEX file belongs to no unit), 1 when any failed or was skipped, a PATH gave\n"
    "no unit, the manifest or the report could not be written or the register\n"
    "was lost in the middle of the lot, 2 for wrong usage, a manifest or report\n"
    "path that is refused or a register that cannot be used, 130 when\n"
    "interrupted or when standard output or standard error could not be written.\n";

struct Options {
    BatchOptions batch;
    bool list = false;
    bool quiet = false;
    bool recursive = false;
    std::string manifest; // empty: none
    std::string report;   // empty: none
    std::string lot;
    std::vector<std::string> paths;
    std::string history;
    bool history_given = false;
    bool no_history = false;
    std::string operator_name;
    bool operator_given = false;
    std::string reason;
    double drift_limit = 0.05;
};

int usage_error(const char* complaint, const char* argument) {
    std::fprintf(stderr, "morbelt-batch: %s%s\n%s", complaint, argument, USAGE);
    return 2;
}

// 0 when the options were read, else the exit status to end with (-1: done,
// exit 0).
int parse_options(int argc, char** argv, Options& options) {
    // One option a line, so that each is easy to find and to add.
    // clang-format off
    const std::vector<OptionRule> rules = {
        {"--manifest", "FILE"},
        {"--report", "FILE"},
        {"--lot", "ID"},
        {"--recursive", nullptr},
        {"--verify", nullptr},
        {"--check", nullptr},
        {"--dry-run", nullptr},
        {"--accuracy", "MODE"},
        {"--tolerance-p", "PERCENT_FS"},
        {"--tolerance-t", "UNITS"},
        {"--inputs", "MODE"},
        {"--keep-rejected-hex", nullptr},
        {"--history", "FILE"},
        {"--no-history", nullptr},
        {"--operator", "NAME"},
        {"--reason", "TEXT"},
        {"--drift-limit", "PERCENT_FS"},
        {"--list", nullptr},
        {"--quiet", nullptr},
        {"--help", nullptr},
        {"--version", nullptr},
    };
    // clang-format on
    const ParsedArguments parsed = parse_arguments(argc, argv, rules);
    if (!parsed.error.empty()) {
        return usage_error(parsed.error.c_str(), "");
    }
    for (const ParsedOption& option : parsed.options) {
        const std::string& name = option.name;
        if (name == "--help") {
            std::printf("%s", USAGE);
            return -1;
        }
        if (name == "--version") {
            std::printf("morbelt-batch %s\n", MORBELT_VERSION);
            return -1;
        }
        if (name == "--list") {
            options.list = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--verify") {
            options.batch.verify = true;
        } else if (name == "--dry-run") {
            options.batch.dry_run = true;
        } else if (name == "--keep-rejected-hex") {
            options.batch.keep_rejected_hex = true;
        } else if (name == "--recursive") {
            options.recursive = true;
        } else if (name == "--check") {
            options.batch.check = true;
        } else if (name == "--lot") {
            options.lot = option.value;
        } else if (name == "--inputs") {
            if (!parse_inputs_mode(option.value.c_str(), options.batch.inputs)) {
                return usage_error("unknown inputs mode ", option.value.c_str());
            }
        } else if (name == "--accuracy") {
            if (!parse_accuracy_mode(option.value.c_str(), options.batch.accuracy)) {
                return usage_error("unknown accuracy mode ", option.value.c_str());
            }
        } else if (name == "--tolerance-p") {
            if (!parse_tolerance(option.value.c_str(),
                                 options.batch.tolerance.pressure_percent_fs)) {
                return usage_error("--tolerance-p needs a positive number, not ",
                                   option.value.c_str());
            }
        } else if (name == "--tolerance-t") {
            if (!parse_tolerance(option.value.c_str(), options.batch.tolerance.temperature)) {
                return usage_error("--tolerance-t needs a positive number, not ",
                                   option.value.c_str());
            }
        } else if (name == "--history") {
            options.history = option.value;
            options.history_given = true;
        } else if (name == "--no-history") {
            options.no_history = true;
        } else if (name == "--operator") {
            options.operator_name = option.value;
            options.operator_given = true;
        } else if (name == "--reason") {
            options.reason = option.value;
        } else if (name == "--drift-limit") {
            if (!parse_tolerance(option.value.c_str(), options.drift_limit)) {
                return usage_error("--drift-limit needs a positive number, not ",
                                   option.value.c_str());
            }
        } else if (name == "--manifest") {
            options.manifest = option.value;
        } else if (name == "--report") {
            options.report = option.value;
        }
    }
    options.paths = parsed.operands;
    if (options.paths.empty()) {
        return usage_error("no PATH given", "");
    }
    const bool manifest_to_file = !options.manifest.empty() && options.manifest != "-";
    if (options.batch.dry_run && manifest_to_file) {
        return usage_error("--dry-run writes no file; give the manifest as --manifest -", "");
    }
    if (options.report == "-") {
        return usage_error("the report is written to a file; give --report its name", "");
    }
    if (options.batch.dry_run && options.batch.verify) {
        return usage_error("--dry-run writes no HEX file to verify", "");
    }
    if (options.batch.check && (options.batch.dry_run || options.batch.verify)) {
        return usage_error("--check writes nothing and checks every HEX file already; it takes "
                           "neither --dry-run nor --verify",
                           "");
    }
    if (options.no_history && options.history_given) {
        return usage_error("--history and --no-history exclude each other", "");
    }
    return 0;
}

// The options that change what a unit becomes, as the register records them.
std::string result_options(const BatchOptions& batch) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--accuracy %s --tolerance-p %.17g --tolerance-t %.17g "
                  "--inputs %s%s",
                  accuracy_mode_name(batch.accuracy), batch.tolerance.pressure_percent_fs,
                  batch.tolerance.temperature, inputs_mode_name(batch.inputs),
                  batch.verify ? " --verify" : "");
    return text;
}

std::string command_line(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        line += i == 0 ? "" : " ";
        line += argv[i];
    }
    return line;
}

// The SHA-256 of the files a unit was read from, for its manifest row: of
// the bytes its reading notes read, when they are the whole file.
void note_input_fingerprints(UnitReport& report) {
    const Unit& unit = report.unit;
    if (!unit.failure.empty() || !unit.skip_reason.empty()) {
        return;
    }
    const InputBytes& read = report.input_bytes;
    report.crf_sha256 = read.crf_whole ? sha256_hex(sha256_of(read.crf.data(), read.crf.size()))
                                       : sha256_of_file(unit.folder + unit.name + ".CRF");
    report.crt_sha256 = read.crt_whole ? sha256_hex(sha256_of(read.crt.data(), read.crt.size()))
                                       : sha256_of_file(unit.folder + unit.name + ".CRT");
}

// Says which units of a lost group have no record.
void say_not_recorded(const BatchRegister& history) {
    std::fprintf(stderr, "morbelt-batch: the register could not be written: %s\n",
                 history.lost.c_str());
    std::string units;
    for (const std::string& unit : history.not_recorded) {
        units += (units.empty() ? "" : ", ") + unit;
    }
    std::fprintf(stderr,
                 "morbelt-batch: not recorded, though their files are written: %s; the batch "
                 "stopped as if interrupted\n",
                 units.c_str());
}

bool write_manifest(const char* path, const std::vector<UnitReport>& reports,
                    const ManifestRun& run, std::FILE* messages) {
    const std::string text = manifest_text(reports, run);
    if (std::strcmp(path, "-") == 0) {
#ifdef _WIN32
        // The CSV has its own CR LF line ends; a text-mode stream would double the CR.
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                        std::fflush(stdout) == 0;
        if (!ok) {
            std::fprintf(messages, "Failed to write the manifest to standard output\n");
        }
        return ok;
    }
    if (!replace_file(path, text.data(), text.size())) {
        std::fprintf(messages, "Failed to write the manifest %s\n", path);
        return false;
    }
    return true;
}

// Whether the name (a folder, without a separator at its end) is a root:
// "", "/" or, on Windows, "C:" or "C:\\".
bool is_root(const std::string& folder) {
    if (folder.find_first_not_of("/\\") == std::string::npos) {
        return true;
    }
#ifdef _WIN32
    // A drive, with or without its separator.
    const bool drive = folder.size() >= 2 && folder[1] == ':';
    return drive && (folder.size() == 2 || (folder.size() == 3 && last_component(folder) == 3));
#else
    return false;
#endif
}

bool record_name_taken(const std::string& base) {
    for (const char* ending : {".csv", ".html"}) {
        if (entry_kind(resolve_file_name((base + ending).c_str())) != EntryKind::missing) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string explorer_record_base(const std::string& first_path, std::time_t started) {
    const bool dropped_folder = entry_kind(first_path, true) == EntryKind::directory;
    const std::string folder =
        dropped_folder ? first_path : first_path.substr(0, last_component(first_path));
    // The folder's own name, without the separators at its end.
    std::string trimmed = folder;
    while (trimmed.size() > 1 && last_component(trimmed) == trimmed.size() && !is_root(trimmed)) {
        trimmed.pop_back();
    }
    std::string place;
    std::string name = "lot";
    if (trimmed.empty()) {
        place = "";
    } else if (is_root(trimmed)) {
        place = trimmed;
        if (last_component(place) != place.size()) {
            place += first_path.find('\\') != std::string::npos ? '\\' : '/';
        }
    } else {
        // A folder's record goes beside it; files' records into their folder.
        const std::size_t last = last_component(trimmed);
        place = dropped_folder ? trimmed.substr(0, last) : folder;
        name = trimmed.substr(last);
    }
    const std::string base = place + name + "-" + local_file_stamp(started);
    std::string free = base;
    for (int n = 2; record_name_taken(free); ++n) {
        free = base + "-" + std::to_string(n);
    }
    return free;
}

std::vector<std::string> batch_paths(const std::vector<std::string>& arguments) {
#ifdef _WIN32
    // No shell expands wildcards here; the program does, as users expect.
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        for (std::string& path : expand_wildcards(argument)) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
#else
    return arguments;
#endif
}

int run_batch(int argc, char** argv, ConsoleProcessCount console_count) {
    Options options;
    const int parsed = parse_options(argc, argv, options);
    if (parsed != 0) {
        return parsed < 0 ? 0 : parsed;
    }
    const std::time_t started = std::time(nullptr);
    // Dropped on the program in Explorer: the lot record is written all the
    // same, beside what was dropped, so that no lot goes without one.
    const bool explorer_record = console_is_own(console_count) && options.manifest.empty() &&
                                 options.report.empty() && !options.batch.dry_run;
    if (explorer_record) {
        const std::string base = explorer_record_base(batch_paths(options.paths).front(), started);
        options.manifest = base + ".csv";
        options.report = base + ".html";
    }
    // With the manifest on standard output, everything else goes to standard
    // error, so the CSV can be piped on as it is.
    const bool manifest_to_stdout = options.manifest == "-";
    std::FILE* const messages = manifest_to_stdout ? stderr : stdout;
    const BatchMode mode{options.batch.dry_run, options.batch.check, options.batch.verify,
                         options.list};

    catch_interrupts();
    // A reader of the output that has gone (| head) must not end the batch in
    // the middle of a unit: the batch stops after it, as when interrupted.
    ignore_broken_pipes();
    std::vector<std::string> folders;
    const std::vector<Unit> units =
        collect_units(batch_paths(options.paths), options.recursive, &folders);
    // A manifest that could not be written is found before the first unit,
    // not after the whole lot.
    for (const auto& [what, path] :
         {std::pair<const char*, const std::string&>{"manifest", options.manifest},
          {"report", options.report}}) {
        if (path.empty() || path == "-") {
            continue;
        }
        std::string refused = refused_output_path(path, units);
        if (refused.empty() && &path == &options.report && !options.manifest.empty() &&
            same_output_file(options.report, options.manifest)) {
            refused = "it is the manifest";
        }
        if (!refused.empty()) {
            std::fprintf(stderr, "morbelt-batch: cannot write the %s %s: %s\n", what, path.c_str(),
                         refused.c_str());
            return 2;
        }
    }
    // A lot of more than one unit is put in place in groups; a lot of one
    // unit is written exactly as morbelt writes it, file by file.
    const bool grouped = !options.batch.check && !options.batch.dry_run && units.size() > 1;
    // A register that cannot be used is found before the first unit too; a
    // grouped lot's first group is converted meanwhile (in memory: its files
    // are made only once it is handed off).
    BatchRegister history;
    if (!options.operator_given) {
        options.operator_name = user_name();
    }
    if (!options.batch.dry_run) {
        RegisterSettings settings;
        settings.history = options.history_given ? &options.history : nullptr;
        settings.no_history = options.no_history;
        settings.operator_name = options.operator_name;
        settings.reason = options.reason;
        settings.drift_limit_percent_fs = options.drift_limit;
        settings.audit = options.batch.check;
        settings.lot = options.lot;
        settings.command_line = command_line(argc, argv);
        settings.options = result_options(options.batch);
        std::string error;
        if (!start_register(history, settings, error, grouped)) {
            std::fprintf(stderr, "morbelt-batch: %s\n", error.c_str());
            return 2;
        }
    }
    const int total = static_cast<int>(units.size());
    // The report shows the pictures of the first units it flags; only those are
    // drawn, so a lot whose every unit is flagged costs no more memory per unit.
    options.batch.draw_error_maps = !options.report.empty();
    std::size_t maps_drawn = 0;
    Progress progress = start_progress(total, !options.quiet);
    WrittenFiles written;
    std::vector<UnitReport> reports;
    reports.reserve(units.size());
    Counts counts;
    SerialIndex serials;
    bool stopped = false;
    // A unit whose report is final: counted, recorded (in groups, once its
    // files are durable) and shown. False when the register was lost.
    const auto take_unit = [&](std::size_t index) {
        UnitReport& report = reports[index];
        count(counts, report.status);
        // A grouped unit's map was counted when it was drawn.
        if (!grouped && !report.error_map_svg.empty() && ++maps_drawn >= LOT_REPORT_MAPS) {
            options.batch.draw_error_maps = false;
        }
        if (!options.batch.check && !options.batch.dry_run && kept_despite_error(report)) {
            ++counts.kept_despite_error;
        }
        note_input_fingerprints(report);
        const bool recorded = register_unit(history, reports, index);
        if (!history.recording) {
            report.input_bytes = InputBytes{};
        }
        for (const std::string& line :
             {unit_line(reports[index], mode), check_duplicate_serial(reports, serials)}) {
            if (!line.empty()) {
                clear_progress(progress);
                std::fprintf(messages, "%s\n", line.c_str());
                std::fflush(messages);
            }
        }
        return recorded;
    };
    // One group is built while the one before it is flushed on a thread of
    // its own; the lines of a group wait for its flush and the next group.
    UnitGroup group;
    GroupInFlight flight;
    // The group in flight finished: its lines, in the units' order, once its
    // files are durable.
    const auto finish = [&] {
        bool recorded = true;
        for (UnitReport& report : finish_group(flight, options.batch, written)) {
            reports.push_back(std::move(report));
            recorded = take_unit(reports.size() - 1) && recorded;
        }
        // A register lost stops the lot as an interrupt would.
        return flush_register(history, reports) && recorded;
    };
    const auto commit = [&] {
        if (!finish()) {
            return false;
        }
        hand_off_group(flight, group);
        return true;
    };
    // Before a file of the lot is made: a register that could not be opened
    // takes back the group converted meanwhile, and the lot ends untouched.
    const auto register_ready = [&] {
        std::string error;
        if (register_opened(history, error)) {
            return true;
        }
        abandon_group(group, written);
        clear_progress(progress);
        std::fprintf(stderr, "morbelt-batch: %s\n", error.c_str());
        return false;
    };
    for (const Unit& unit : units) {
        if (interrupt_requested() || output_lost()) {
            stopped = true;
            break;
        }
        show_progress(
            progress,
            static_cast<int>(reports.size() + flight.group.work.size() + group.work.size()),
            counts.failed);
        if (grouped) {
            add_to_group(group, unit, options.batch, written);
            if (!group.work.back().verdict.error_map_svg.empty() &&
                ++maps_drawn >= LOT_REPORT_MAPS) {
                options.batch.draw_error_maps = false;
            }
            if (!group_due(group)) {
                continue;
            }
            if (!register_ready()) {
                return 2;
            }
            if (!commit()) {
                stopped = true;
                break;
            }
            continue;
        }
        reports.push_back(options.batch.check ? check_unit(unit, options.batch)
                                              : run_unit(unit, options.batch, written));
        if (!take_unit(reports.size() - 1)) {
            stopped = true;
            break;
        }
    }
    // The group in flight and the one in progress are finished, after an
    // interrupt too, and the units still waiting are recorded.
    if (!finish()) {
        stopped = true;
    }
    if (!group.work.empty() && !history.lost.empty()) {
        // Once the register is lost no unit more is converted: the group
        // built meanwhile is taken back, its units not started.
        abandon_group(group, written);
    } else if (!group.work.empty()) {
        if (!register_ready()) {
            return 2;
        }
        hand_off_group(flight, group);
        stopped = !finish() || stopped;
    }
    // A lot stopped before its first group still records its run.
    if (!register_ready()) {
        return 2;
    }
    // The last group's recording is waited for before anything reads the reports.
    if (!finish_register(history, reports)) {
        stopped = true;
    }
    close_lot_checks(reports, serials);
    clear_progress(progress);
    if (options.batch.check && !stopped && !interrupt_requested() && !output_lost()) {
        for (UnitReport& orphan : orphan_hex_files(folders, reports)) {
            count(counts, orphan.status);
            std::fprintf(messages, "%s\n", unit_line(orphan, mode).c_str());
            reports.push_back(std::move(orphan));
        }
        std::fflush(messages);
    }
    // A stop asked for during the last unit is a stop all the same.
    stopped = stopped || interrupt_requested() || output_lost();
    // Every unit has its row, so an interrupted lot never looks complete.
    for (std::size_t i = reports.size(); i < units.size() && stopped; ++i) {
        reports.push_back(not_started_report(units[i]));
    }

    bool manifest_ok = true;
    if (!options.manifest.empty()) {
        const ManifestRun run{options.lot, MORBELT_VERSION,
                              options.batch.verify || options.batch.check, options.operator_name};
        manifest_ok = write_manifest(options.manifest.c_str(), reports, run, messages);
    }
    const bool all_good = options.batch.check
                              ? counts.matches == units_done(counts) && counts.orphan_hex == 0
                              : counts.failed == 0 && counts.skipped == 0;
    const bool register_lost = !history.lost.empty();
    int status = register_lost              ? 1
                 : stopped || output_lost() ? 130
                 : all_good && manifest_ok  ? 0
                                            : 1;
    std::string head;
    std::string end_error;
    if (!end_register(history, status, head, end_error)) {
        history.lost = end_error;
        status = status == 0 ? 1 : status;
    }
    std::string summary = summary_text(counts, total, mode, stopped);
    if (explorer_record) {
        summary += "Lot record: " + options.manifest + " and " + options.report + "\n";
    }
    if (history.recording && history.lost.empty()) {
        summary += "recorded in " + history.shown + "\nregister head " + head + "\n";
    }
    std::fputs(summary.c_str(), messages);
    std::fflush(messages);
    if (register_lost) {
        say_not_recorded(history);
    } else if (!history.lost.empty()) {
        std::fprintf(stderr, "morbelt-batch: the run's end could not be recorded: %s\n",
                     history.lost.c_str());
    }
    // After the summary, so that a console lost even then shows in the report.
    status = output_lost() && !register_lost ? 130 : status;
    if (!options.report.empty()) {
        LotReportRun run;
        run.version = MORBELT_VERSION;
        run.host = host_name();
        run.started = started;
        run.finished = std::time(nullptr);
        run.lot = options.lot;
        run.operator_name = options.operator_name;
        if (history.recording && history.lost.empty()) {
            run.register_location = history.shown;
            run.register_head = head;
        }
        run.paths = options.paths;
        run.options = options.batch;
        run.recursive = options.recursive;
        run.manifest = options.manifest;
        run.summary = summary;
        // The status the batch ends with, unless the report itself cannot be
        // written, which nobody then reads in it.
        run.exit_status = status;
        const std::string html = lot_report_html(reports, run);
        if (!replace_file(options.report.c_str(), html.data(), html.size())) {
            std::fprintf(messages, "Failed to write the report %s\n", options.report.c_str());
            std::fflush(messages);
            status = status == 0 ? 1 : status;
        }
    }
    interrupts_done();
    if (output_lost()) {
        // Said where it can still be read, if anywhere.
        if (std::ferror(stdout) != 0 && std::ferror(stderr) == 0) {
            std::fprintf(stderr, "morbelt-batch: standard output could not be written; "
                                 "the batch stopped as if interrupted\n");
        }
        return 130;
    }
    return status;
}

} // namespace morbelt
