/*
 * Runs a batch conversion from the command line and turns its outcome into an exit status.
 * run_batch parses the options, collects the units, refuses a bad manifest path before anything is
 * converted, then runs the units one after another and keeps a report of each. Those reports feed
 * the console lines, the counts, the manifest and the summary, so a batch stopped early still
 * accounts for the units it ran. Messages go to one stream chosen at the start, which keeps them
 * out of a manifest sent to standard output.
 */
#include "batch/batch_command.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/interrupt.h"
#include "batch/manifest.h"
#include "batch/output_paths.h"
#include "batch/progress.h"
#include "batch/run_unit.h"
#include "batch/units.h"
#include "options/option_parser.h"
#include "platform/console.h"
#include "platform/replace_file.h"

namespace morbelt {

namespace {

// Goes to standard output for --help and to standard error after a complaint. The exit statuses it
// promises are the ones parse_options and run_batch return, so a change there has to be made here
// too.
constexpr const char* USAGE =
    "Usage: morbelt-batch [OPTIONS] PATH...\n"
    "\n"
    "Converts a lot of transducers, each exactly as 'morbelt NAME' run in its\n"
    "folder would, without banner, pause or prompt. A PATH that is a directory\n"
    "gives every unit of its .CRF and .CRT files; any other PATH names one\n"
    "unit, its last component cut at its first '.' (lot7/PT1.CRF is PT1 in lot7).\n"
    "\n"
    "  --manifest FILE  write a CSV line per unit to FILE ('-': standard output)\n"
    "  --recursive      take the units of every folder below a PATH too\n"
    "  --verify         read every HEX file back and compare it with its image\n"
    "  --dry-run        read and check every unit, write no file\n"
    "  --list           print a line for every unit, not only the failed ones\n"
    "  --quiet          draw no progress line\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "An option's value follows it as the next argument or after '='\n"
    "(--manifest FILE, --manifest=FILE).\n"
    "\n"
    "Exit status: 0 when every unit converted, 1 when any failed or was skipped,\n"
    "a PATH gave no unit or the manifest could not be written, 2 for wrong usage\n"
    "or a manifest path that is refused, 130 when interrupted or when standard\n"
    "output or standard error could not be written.\n";

struct Options {
    BatchOptions batch;
    bool list = false;
    bool quiet = false;
    bool recursive = false;
    std::string manifest; // empty: none
    std::vector<std::string> paths;
};

// Returns the exit status 2 itself, so that a check can report and leave in one return statement.
int usage_error(const char* complaint, const char* argument) {
    std::fprintf(stderr, "morbelt-batch: %s%s\n%s", complaint, argument, USAGE);
    return 2;
}

// 0 when the options were read, else the exit status to end with (-1: done,
// exit 0).
int parse_options(int argc, char** argv, Options& options) {
    const std::vector<OptionSpec> specs = {
        {"--manifest", "FILE"}, {"--recursive", nullptr}, {"--verify", nullptr},
        {"--dry-run", nullptr}, {"--list", nullptr},      {"--quiet", nullptr},
        {"--help", nullptr},    {"--version", nullptr},
    };
    const ParsedArguments parsed = parse_arguments(argc, argv, specs);
    if (!parsed.error.empty()) {
        return usage_error(parsed.error.c_str(), "");
    }
    // --help and --version act as soon as the loop meets them: the first of the two wins, and the
    // checks after the loop, such as the one for a missing PATH, are not reached. An error from
    // parse_arguments is reported before either.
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
        } else if (name == "--recursive") {
            options.recursive = true;
        } else if (name == "--manifest") {
            options.manifest = option.value;
        }
    }
    options.paths = parsed.operands;
    if (options.paths.empty()) {
        return usage_error("no PATH given", "");
    }
    // Only a manifest that goes to a named file conflicts with a dry run; one on standard output
    // writes no file and stays allowed.
    const bool manifest_to_file = !options.manifest.empty() && options.manifest != "-";
    if (options.batch.dry_run && manifest_to_file) {
        return usage_error("--dry-run writes no file; give the manifest as --manifest -", "");
    }
    if (options.batch.dry_run && options.batch.verify) {
        return usage_error("--dry-run writes no HEX file to verify", "");
    }
    return 0;
}

// The line a unit gets on the console, or "" when it gets none.
std::string unit_line(const UnitReport& report, const Options& options) {
    const std::string label = unit_label(report.unit);
    // A dry run gives every unit a line, with or without --list, and words each status as what a
    // real run would do.
    if (options.batch.dry_run) {
        if (report.status == UnitStatus::converted) {
            return label + ": would write " + report.hex_file + " and " + report.log_file;
        }
        if (report.status == UnitStatus::converted_without_log) {
            return label + ": would write " + report.hex_file +
                   ", but not its log: " + report.message;
        }
        if (report.status == UnitStatus::skipped) {
            return label + ": skipped: " + report.message;
        }
        // Takes every status not handled above. A unit that fails may still have a log to write,
        // so the log is named when the report carries one.
        return label + ": would fail: " + report.message +
               (report.log_file.empty() ? "" : " (and write " + report.log_file + ")");
    }
    // Only a plain conversion can be silent. The failed status leaves the switch by its break, so
    // its line is just the label and the message.
    switch (report.status) {
    case UnitStatus::converted:
        return options.list ? label + ": converted" : std::string();
    case UnitStatus::skipped:
        return label + ": skipped: " + report.message;
    case UnitStatus::verify_failed:
        return label + ": verify failed: " + report.message;
    case UnitStatus::converted_without_log:
        return label + ": converted without its log: " + report.message;
    case UnitStatus::failed:
        break;
    }
    return label + ": " + report.message;
}

struct Counts {
    int converted = 0;
    int failed = 0;
    int skipped = 0;
};

// Each report raises exactly one counter, so the three add up to the number of units run, which
// print_summary relies on.
void count(Counts& counts, UnitStatus status) {
    if (status == UnitStatus::converted) {
        ++counts.converted;
    } else if (status == UnitStatus::skipped) {
        ++counts.skipped;
    } else {
        ++counts.failed; // verify-failed and converted-without-log too
    }
}

void print_summary(std::FILE* out, const Counts& counts, int total, bool dry_run, bool stopped) {
    // Units run, not units found: with 10 units of which 6 converted, 1 failed and 1 was skipped,
    // done is 8 and an interrupted batch reports 2 of 10 not started. A stop noticed only after
    // the last unit reports 0 of 10.
    const int done = counts.converted + counts.failed + counts.skipped;
    if (dry_run) {
        std::fprintf(out, "%d units: %d would convert, %d would fail, %d skipped (dry run)\n", done,
                     counts.converted, counts.failed, counts.skipped);
    } else {
        std::fprintf(out, "%d units: %d converted, %d failed, %d skipped\n", done, counts.converted,
                     counts.failed, counts.skipped);
    }
    if (stopped) {
        std::fprintf(out, "Interrupted: %d of %d units not started\n", total - done, total);
    }
}

bool write_manifest(const char* path, const std::vector<UnitReport>& reports, std::FILE* messages) {
    const std::string text = manifest_text(reports);
    if (std::strcmp(path, "-") == 0) {
#ifdef _WIN32
        // The CSV has its own CR LF line ends; a text-mode stream would double the CR.
        std::fflush(stdout);
        // The flush has to come before the mode change, so that text already buffered still goes
        // out in the old mode. The stream stays binary afterwards, which harms nothing because
        // run_batch sends its later messages to standard error in this case.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        // fwrite may do no more than fill the buffer, so a write error can first show in the
        // flush; both must succeed.
        const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                        std::fflush(stdout) == 0;
        if (!ok) {
            std::fprintf(messages, "Failed to write the manifest to standard output\n");
        }
        return ok;
    }
    if (!replace_file(path, text.data(), text.size())) {
        std::fprintf(messages, "Failed to write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

// On Windows one argument can become several paths, which take its place in the list, so the order
// of the command line is kept.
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

int run_batch(int argc, char** argv) {
    Options options;
    const int parsed = parse_options(argc, argv, options);
    // The -1 of --help and --version becomes exit status 0 here, while the 2 of a usage error
    // passes through unchanged.
    if (parsed != 0) {
        return parsed < 0 ? 0 : parsed;
    }
    // With the manifest on standard output, everything else goes to standard
    // error, so the CSV can be piped on as it is.
    const bool manifest_to_stdout = options.manifest == "-";
    std::FILE* const messages = manifest_to_stdout ? stderr : stdout;

    // Set up before the folders are searched, so that an interrupt during a long search is met by
    // the loop's first check.
    catch_interrupts();
    // A reader of the output that has gone (| head) must not end the batch in
    // the middle of a unit: the batch stops after it, as when interrupted.
    ignore_broken_pipes();
    const std::vector<Unit> units = collect_units(batch_paths(options.paths), options.recursive);
    if (!options.manifest.empty() && !manifest_to_stdout) {
        // Needs the collected units to judge the path, and comes before the loop so that a refusal
        // leaves no unit converted.
        const std::string refused = refused_output_path(options.manifest, units);
        if (!refused.empty()) {
            std::fprintf(stderr, "morbelt-batch: cannot write the manifest %s: %s\n",
                         options.manifest.c_str(), refused.c_str());
            return 2;
        }
    }
    const int total = static_cast<int>(units.size());
    Progress progress = start_progress(total, !options.quiet);
    // Lives outside the loop so that every run_unit call is handed the same object.
    WrittenFiles written;
    std::vector<UnitReport> reports;
    reports.reserve(units.size());
    Counts counts;
    bool stopped = false;
    for (const Unit& unit : units) {
        // Looked at only between units: a unit that has begun is finished, reported and counted
        // before the batch stops.
        if (interrupt_requested() || output_lost()) {
            stopped = true;
            break;
        }
        // The size of reports is the number of units already finished, so the first unit is shown
        // with 0 done.
        show_progress(progress, static_cast<int>(reports.size()), counts.failed);
        reports.push_back(run_unit(unit, options.batch, written));
        count(counts, reports.back().status);
        const std::string line = unit_line(reports.back(), options);
        if (!line.empty()) {
            // The progress line is removed before the message so that the two do not share a line;
            // the next show_progress call comes with the next unit.
            clear_progress(progress);
            std::fprintf(messages, "%s\n", line.c_str());
            std::fflush(messages);
        }
    }
    clear_progress(progress);
    // A stop asked for during the last unit is a stop all the same.
    stopped = stopped || interrupt_requested() || output_lost();

    bool manifest_ok = true;
    if (!options.manifest.empty()) {
        // Done after a stop as well, with the reports of the units that ran and no entry for those
        // not started.
        manifest_ok = write_manifest(options.manifest.c_str(), reports, messages);
    }
    print_summary(messages, counts, total, options.batch.dry_run, stopped);
    std::fflush(messages);
    interrupts_done();
    // Asked again because writing the manifest or the summary can itself lose the output, after
    // stopped was settled.
    if (output_lost()) {
        // Said where it can still be read, if anywhere.
        if (std::ferror(stdout) != 0 && std::ferror(stderr) == 0) {
            std::fprintf(stderr, "morbelt-batch: standard output could not be written; "
                                 "the batch stopped as if interrupted\n");
        }
        return 130;
    }
    if (stopped) {
        return 130;
    }
    // Reached only when nothing stopped the batch. The whole condition chooses between 0 and 1, so
    // 5 converted and 1 skipped gives 1. A unit that failed its verify or lost its log counts as
    // failed and gives 1 too.
    return counts.failed == 0 && counts.skipped == 0 && manifest_ok ? 0 : 1;
}

} // namespace morbelt
