/*
 * Answers questions from the calibration register on the command line, and also backs up, imports
 * into and creates a register. run_history turns the arguments into one HistoryRun and refuses
 * wrong combinations before a register is touched; run_command then chooses the register and
 * carries out the command, mostly through a function of its own that prints the result and returns
 * the exit status. Failures go to stderr with status 2, while 1 means that the register was read
 * but the answer is no. Writes to stdout go unchecked until output_lost is asked at the end.
 */
#include "history/history_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fingerprint/sha256.h"
#include "history/history_files.h"
#include "history/history_output.h"
#include "options/option_parser.h"
#include "platform/console.h"
#include "register/image_maker.h"
#include "register/register.h"
#include "register/register_location.h"
#include "register/register_schema.h"
#include "verify/hex_reader.h"

namespace morbelt {

namespace {

// The commands listed here, the known list in run_history, takes_argument and the branches of
// run_command have to agree, so a new command touches all four.
constexpr const char* USAGE =
    "Usage: morbelt-history [OPTION]... COMMAND [ARGUMENT]\n"
    "\n"
    "Answers from the calibration register that morbelt-batch keeps: which image\n"
    "went into a serial number, from which files, when and by whom, and whether\n"
    "the register is whole.\n"
    "\n"
    "Commands:\n"
    "  serial SERIAL        every record of the serial, newest first\n"
    "  lot LOT              every record of the lot, in the order recorded\n"
    "  runs                 the batches recorded (--since, --until)\n"
    "  hex FILE.HEX         the record that made the file, and whether it is the\n"
    "                       current image of its serial\n"
    "  show ID              one record in full (--write-hex, --write-inputs)\n"
    "  verify               walk the chain of records (--head)\n"
    "  export               every record (--format csv or json)\n"
    "  backup FILE          a copy of the register, one consistent state\n"
    "  import FILE.db       append every record of a station's register file to\n"
    "                       the register (a server's), each keeping its hash and\n"
    "                       station as origin_sha256 and origin_station; records\n"
    "                       imported before are left out\n"
    "  init-server          make (or migrate) the register on a PostgreSQL server\n"
    "                       and the role morbelt_station (run once, by the lab's\n"
    "                       administrator)\n"
    "\n"
    "  --history FILE|URI       the register: a file, or a PostgreSQL connection URI\n"
    "                           (postgresql://...) or key-value string (host=...)\n"
    "                           (default: MORBELT_HISTORY, else the user's data\n"
    "                           folder)\n"
    "  --format text|json|csv   the output's form (default text)\n"
    "  --since DATE             runs started on or after DATE (2026-12-17 or\n"
    "                           2026-12-17T14:30:00Z)\n"
    "  --until DATE             runs started on or before DATE\n"
    "  --write-hex FILE.HEX     show: write the record's exact HEX\n"
    "  --write-inputs FOLDER    show: write the record's NAME.CRF and NAME.CRT\n"
    "  --force                  replace files that exist\n"
    "  --head HASH              verify: HASH must be a record's hash in the chain\n"
    "  --help                   print this text and exit\n"
    "  --version                print the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 when the register never made the HEX or the chain does\n"
    "not hold; 2 for wrong usage or a register or file that cannot be used.\n";

// What the command line asked for. history is null until --history is given, which lets
// choose_register tell an absent option from an empty one; it points at history_value in the same
// object, so a copied HistoryRun would still point into the first one.
struct HistoryRun {
    std::string command;
    std::string argument;
    const std::string* history = nullptr;
    std::string history_value;
    HistoryFormat format = HistoryFormat::text;
    bool format_given = false;
    std::string since;
    std::string until;
    std::string write_hex;
    std::string write_inputs;
    bool force = false;
    std::string head;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "morbelt-history: %s\nTry 'morbelt-history --help'.\n", message.c_str());
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "morbelt-history: %s\n", message.c_str());
    return 2;
}

// A failed write is found by output_lost at the end.
void print(const std::string& text) {
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout));
}

// Looks at count characters starting at from. Running past the end of text gives false, and a
// count of 0 gives true, so parse_id tests for empty text itself.
bool digits(const std::string& text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// A date or a UTC time as the register's times are written; a date is its
// first second (since) or its last (until).
bool parse_bound(const std::string& text, bool until, std::string& bound) {
    const bool date = text.size() == 10 && digits(text, 0, 4) && text[4] == '-' &&
                      digits(text, 5, 2) && text[7] == '-' && digits(text, 8, 2);
    if (date) {
        // With 2026-12-17 as --until the bound becomes 2026-12-17T23:59:59Z, which keeps the runs
        // of that day in; as --since it becomes 2026-12-17T00:00:00Z.
        bound = text + (until ? "T23:59:59Z" : "T00:00:00Z");
        return true;
    }
    // The other form is 20 characters with a closing Z; a time without the Z or with an offset is
    // refused, and bound is then left as it was.
    const bool time = text.size() == 20 && digits(text, 0, 4) && text[4] == '-' &&
                      digits(text, 5, 2) && text[7] == '-' && digits(text, 8, 2) &&
                      text[10] == 'T' && digits(text, 11, 2) && text[13] == ':' &&
                      digits(text, 14, 2) && text[16] == ':' && digits(text, 17, 2) &&
                      text[19] == 'Z';
    if (time) {
        bound = text;
    }
    return time;
}

bool parse_id(const std::string& text, std::int64_t& id) {
    // Eighteen digits fit in 64 bits, so stoll below cannot overflow and throw; a sign or a space
    // fails the digit test, and 0 is refused at the end.
    if (text.empty() || text.size() > 18 || !digits(text, 0, text.size())) {
        return false;
    }
    id = std::stoll(text);
    return id > 0;
}

int print_units(const std::vector<UnitRecord>& units, const HistoryRun& run, bool full) {
    print(format_units(units, run.format, full));
    return 0;
}

// Looks the file up by two digests: of its bytes as they stand, and of the image they decode to.
// Returns 1 when neither leads to a record.
int hex_command(Register& reg, const HistoryRun& run) {
    Problems problems;
    std::vector<unsigned char> data;
    if (!read_hex_file(run.argument.c_str(), data, problems)) {
        return failure(problems.empty() ? "cannot read " + run.argument
                                        : run.argument + ": " + problems.front().text);
    }
    const std::string hex_sha256 = sha256_hex(sha256_of(data.data(), data.size()));
    // A file rewritten by another HEX tool is found by the image it gives.
    Problems read_problems;
    // Faults found while decoding are not reported: a file that gives no complete image can still
    // be known by its bytes.
    const HexImage image = read_intel_hex(data.data(), data.size(), read_problems);
    const std::string image_sha256 =
        image.complete ? sha256_hex(sha256_of(image.bytes, sizeof image.bytes)) : "";
    std::vector<UnitRecord> units;
    std::string error;
    if (!units_of_hex(reg, hex_sha256, image_sha256, units, error)) {
        return failure(error);
    }
    // The text form opens with a verdict in words; json and csv print just the records, so there
    // an unknown file shows as an empty list and status 1.
    if (run.format == HistoryFormat::text) {
        if (units.empty()) {
            print(run.argument + ": not made by this register's batches\n");
            return 1;
        }
        // The record that made the image, else the newest that knows the file.
        const UnitRecord* maker = image_maker(units);
        if (maker == nullptr) {
            maker = &units.front();
        }
        const bool by_bytes = maker->hex_sha256 == hex_sha256;
        print(run.argument + ": made by record " + std::to_string(maker->id) +
              (by_bytes ? "" : " (the same image; the file was rewritten since)") + "; " +
              (maker->superseded_by ? standing(*maker)
                                    : std::string("the current image of serial ") +
                                          maker->serial_number.value_or("?")) +
              '\n');
    }
    print_units(units, run, false);
    return units.empty() ? 1 : 0;
}

int show_command(Register& reg, const HistoryRun& run) {
    std::int64_t id = 0;
    if (!parse_id(run.argument, id)) {
        return usage_error("show needs a record ID, a whole number: " + run.argument);
    }
    UnitRecord unit;
    std::string error;
    if (!unit_by_id(reg, id, unit, error)) {
        return failure(error);
    }
    // The files asked for are written before anything is printed, so a failure leaves stdout
    // empty. Nothing here removes a HEX already written when the inputs then fail.
    if (!run.write_hex.empty() && !write_record_hex(unit, run.write_hex, run.force, error)) {
        return failure(error);
    }
    if (!run.write_inputs.empty() &&
        !write_record_inputs(unit, run.write_inputs, run.force, error)) {
        return failure(error);
    }
    return print_units({unit}, run, true);
}

int verify_command(Register& reg, const HistoryRun& run) {
    std::string head = run.head;
    // sha256_hex writes lower-case digits, so a head typed in capitals is brought to that form
    // before it is looked for.
    for (char& c : head) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    ChainCheck check;
    std::string error;
    if (!verify_chain(reg, head, check, error)) {
        return failure(error);
    }
    // Both are needed: a chain cut off at its end can still hold by itself, and the missing head
    // is what shows the loss.
    const bool ok = check.holds && check.head_found;
    // csv has no form of its own here and gets the text lines. The JSON is assembled without
    // escaping, which the hash, numbers and truth values do not need; the broken table and the
    // reason appear in the text form alone.
    if (run.format == HistoryFormat::json) {
        print(std::string("{\"holds\": ") + (ok ? "true" : "false") +
              ", \"records\": " + std::to_string(check.records) + ", \"head\": " +
              (check.holds && !check.head.empty() ? "\"" + check.head + "\"" : "null") +
              ", \"broken_id\": " + (check.holds ? "null" : std::to_string(check.broken_id)) +
              ", \"head_found\": " + (check.head_found ? "true" : "false") + "}\n");
    } else if (!check.holds) {
        print("Chain broken at record " + std::to_string(check.broken_id) + " (" +
              check.broken_table + "): " + check.why + "; the " + std::to_string(check.records) +
              (check.records == 1 ? " record before it holds\n" : " records before it hold\n"));
    } else {
        print("Chain holds: " + std::to_string(check.records) + " record" +
              (check.records == 1 ? "" : "s") + (check.head.empty() ? "" : ", head " + check.head) +
              '\n');
        if (!check.head_found) {
            print("Head " + head +
                  " is not in the chain: records were removed since that head was printed\n");
        }
    }
    return ok ? 0 : 1;
}

int export_command(Register& reg, const HistoryRun& run) {
    // text is the default format, so a bare export ends here before any record is read.
    if (run.format == HistoryFormat::text) {
        return usage_error("export needs --format csv or --format json");
    }
    std::vector<UnitRecord> units;
    std::vector<RunSummary> runs;
    std::string error;
    if (!all_units(reg, units, error) || !runs_between(reg, "", "", runs, error)) {
        return failure(error);
    }
    // The table holds units alone; the runs fetched above go into the json form, as one object
    // with two lists.
    if (run.format == HistoryFormat::csv) {
        print(format_units(units, HistoryFormat::csv, true));
        return 0;
    }
    std::string runs_json = format_runs(runs, HistoryFormat::json);
    std::string units_json = format_units(units, HistoryFormat::json, true);
    // Each text must end in its line end, even for an empty list, because the last character is
    // dropped to set the two inside one object.
    runs_json.pop_back();
    units_json.pop_back();
    print("{\"runs\": " + runs_json + ",\n\"units\": " + units_json + "}\n");
    return 0;
}

// Appends the records of a register file to the chosen register, and opens both itself, because
// the target needs write access.
int import_command(const std::string& location, const HistoryRun& run) {
    if (is_server_location(run.argument)) {
        // A connection string can carry a password, so the message shows it without.
        return usage_error("import reads a register file, not " +
                           location_without_password(run.argument));
    }
    Register from;
    Register into;
    std::string error;
    // The source is opened first and the target not at all if that fails, so a mistyped file name
    // never opens the register for writing.
    if (!open_register(run.argument, RegisterAccess::read, from, error) ||
        !open_register(location, RegisterAccess::write, into, error)) {
        return failure(error);
    }
    ImportCount count;
    if (!import_register(into, from, count, error)) {
        return failure(error);
    }
    if (run.format == HistoryFormat::json) {
        print("{\"imported\": " + std::to_string(count.imported) +
              ", \"already_imported\": " + std::to_string(count.already) +
              ", \"head\": " + (count.head.empty() ? "null" : "\"" + count.head + "\"") + "}\n");
    } else {
        print("Imported " + std::to_string(count.imported) + " record" +
              (count.imported == 1 ? "" : "s") + " of " + run.argument + " into " + into.location +
              " (" + std::to_string(count.already) + " imported before); register head " +
              count.head + '\n');
    }
    return 0;
}

int run_command(const HistoryRun& run) {
    // A null history means that the option was not given. The choice can come back switched off,
    // or without a location when there is no home folder, and both end here with status 2.
    const RegisterChoice choice = choose_register(run.history);
    if (choice.off) {
        return failure("no register: MORBELT_HISTORY is off");
    }
    if (choice.location.empty()) {
        return failure("no register: give --history FILE (no home folder to look in)");
    }
    Register reg;
    std::string error;
    // Handled before open_register, because the register this command makes need not exist yet.
    if (run.command == "init-server") {
        std::string shown;
        if (!make_server_register(choice.location, shown, error)) {
            return failure(error);
        }
        print("The register at " + shown + " is ready (schema version " +
              std::to_string(REGISTER_SCHEMA_VERSION) +
              "); a station's login role records into "
              "it once it is a member of " +
              STATION_ROLE + '\n');
        return 0;
    }
    // import needs write access to the register, so it leaves before the read-only open below,
    // which serves the rest of the commands.
    if (run.command == "import") {
        return import_command(choice.location, run);
    }
    if (!open_register(choice.location, RegisterAccess::read, reg, error)) {
        return failure(error);
    }
    const std::string& c = run.command;
    std::vector<UnitRecord> units;
    // serial and lot fill units and go on to the end; the other branches return by themselves. A
    // name with no branch would print an empty list with status 0, which the known list in
    // run_history prevents.
    bool ok = true;
    if (c == "serial") {
        ok = units_of_serial(reg, run.argument, units, error);
    } else if (c == "lot") {
        ok = units_of_lot(reg, run.argument, units, error);
    } else if (c == "runs") {
        std::vector<RunSummary> runs;
        if (!runs_between(reg, run.since, run.until, runs, error)) {
            return failure(error);
        }
        print(format_runs(runs, run.format));
        return 0;
    } else if (c == "hex") {
        return hex_command(reg, run);
    } else if (c == "show") {
        return show_command(reg, run);
    } else if (c == "verify") {
        return verify_command(reg, run);
    } else if (c == "export") {
        return export_command(reg, run);
    } else if (c == "backup") {
        std::string bytes;
        // The whole copy is in memory before write_backup is called, so a register that cannot be
        // copied leaves the target file alone.
        if (!register_copy(reg, bytes, error) ||
            !write_backup(bytes, run.argument, run.force, error)) {
            return failure(error);
        }
        if (run.format == HistoryFormat::text) {
            print("Backed up " + reg.location + " to " + run.argument + '\n');
        }
        return 0;
    }
    if (!ok) {
        return failure(error);
    }
    // A query that succeeds without finding a record still ends with 0, unlike hex.
    return print_units(units, run, false);
}

// Which commands take an argument, and which options belong to which.
bool takes_argument(const std::string& command) {
    // Decides how many operands run_history demands, so a command missing here is refused when it
    // is given an argument.
    return command == "serial" || command == "lot" || command == "hex" || command == "show" ||
           command == "backup" || command == "import";
}

} // namespace

int run_history(int argc, const char* const* argv) {
    // Has to come before the first print, so that a reader that closes the pipe early is noticed
    // by output_lost rather than ending the program.
    ignore_broken_pipes();
    const std::vector<OptionRule> rules{
        {"--history", "FILE"},  {"--format", "FORMAT"},      {"--since", "DATE"},
        {"--until", "DATE"},    {"--write-hex", "FILE.HEX"}, {"--write-inputs", "FOLDER"},
        {"--force", nullptr},   {"--head", "HASH"},          {"--help", nullptr},
        {"--version", nullptr},
    };
    const ParsedArguments parsed = parse_arguments(argc, argv, rules);
    if (!parsed.error.empty()) {
        return usage_error(parsed.error);
    }
    HistoryRun run;
    // Options are taken in turn, so --help or --version ends the run before later options are
    // looked at and without needing a command; a repeated option keeps its last value.
    for (const ParsedOption& option : parsed.options) {
        const std::string& name = option.name;
        if (name == "--help") {
            print(USAGE);
            return output_lost() ? 2 : 0;
        }
        if (name == "--version") {
            print(std::string("morbelt-history ") + MORBELT_VERSION + '\n');
            return output_lost() ? 2 : 0;
        }
        if (name == "--history") {
            run.history_value = option.value;
            run.history = &run.history_value;
        } else if (name == "--format") {
            if (option.value == "text") {
                run.format = HistoryFormat::text;
            } else if (option.value == "json") {
                run.format = HistoryFormat::json;
            } else if (option.value == "csv") {
                run.format = HistoryFormat::csv;
            } else {
                return usage_error("--format takes text, json or csv, not " + option.value);
            }
        } else if (name == "--since" || name == "--until") {
            if (!parse_bound(option.value, name == "--until",
                             name == "--since" ? run.since : run.until)) {
                return usage_error(name +
                                   " takes a date (2026-12-17) or a UTC time "
                                   "(2026-12-17T14:30:00Z), not " +
                                   option.value);
            }
        } else if (name == "--write-hex") {
            run.write_hex = option.value;
        } else if (name == "--write-inputs") {
            run.write_inputs = option.value;
        } else if (name == "--force") {
            run.force = true;
        } else if (name == "--head") {
            run.head = option.value;
        }
    }
    if (parsed.operands.empty()) {
        return usage_error("no command given");
    }
    run.command = parsed.operands[0];
    const std::vector<std::string> known{"serial", "lot",    "runs",   "hex",         "show",
                                         "verify", "export", "backup", "init-server", "import"};
    if (std::find(known.begin(), known.end(), run.command) == known.end()) {
        return usage_error("unknown command " + run.command);
    }
    const std::size_t wanted = takes_argument(run.command) ? 2 : 1;
    if (parsed.operands.size() != wanted) {
        return usage_error(run.command +
                           (wanted == 2 ? " takes one argument" : " takes no argument"));
    }
    if (wanted == 2) {
        run.argument = parsed.operands[1];
    }
    // From here on a misplaced option is refused rather than ignored. An empty field counts as not
    // given; --force and --format are accepted with any command, used or not.
    if ((!run.since.empty() || !run.until.empty()) && run.command != "runs") {
        return usage_error("--since and --until belong to the runs command");
    }
    if ((!run.write_hex.empty() || !run.write_inputs.empty()) && run.command != "show") {
        return usage_error("--write-hex and --write-inputs belong to the show command");
    }
    if (!run.head.empty() && run.command != "verify") {
        return usage_error("--head belongs to the verify command");
    }
    const int status = run_command(run);
    // Lost output overrides the command's own status, so a script never takes a cut-off answer for
    // a 0 or a 1.
    if (output_lost()) {
        std::fprintf(stderr, "morbelt-history: the output could not be written\n");
        return 2;
    }
    return status;
}

} // namespace morbelt
