#include "verify/verify_command.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/dumps.h"
#include "verify/hex_reader.h"
#include "verify/image_checks.h"
#include "verify/image_fields.h"
#include "verify/source_compare.h"

namespace morbelt {

namespace {

constexpr const char* USAGE =
    "Usage: morbelt-verify FILE.HEX [NAME]\n"
    "\n"
    "Checks that FILE.HEX is a sound Intel HEX file of a 256-byte calibration\n"
    "image and prints the image in the rows of the run log's digital dump.\n"
    "With NAME, also reads NAME.CRF and NAME.CRT as morbelt does and compares\n"
    "the image they give with the file, field by field. Writes no file.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when every check passes, 1 when any fails, 2 for wrong usage.\n";

void print_row(const char* format, ...) MORBELT_PRINTF(1, 2);
void print_row(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

struct Tally {
    int errors = 0;
    int warnings = 0;

    void print_errors(const Problems& problems) {
        for (const std::string& problem : problems) {
            std::printf("error: %s\n", problem.c_str());
        }
        errors += static_cast<int>(problems.size());
    }
    void print_warnings(const Problems& problems) {
        for (const std::string& problem : problems) {
            std::printf("warning: %s\n", problem.c_str());
        }
        warnings += static_cast<int>(problems.size());
    }
};

// Everything that can be said about the file's image: its checks, its date,
// its dump.
void report_image(const HexImage& hex, Tally& tally) {
    Problems errors;
    check_image_checksum(hex.bytes, errors);
    if (errors.empty()) {
        std::printf("Image checksum: %02X, correct\n", hex.bytes[DIGITAL_IMAGE_SIZE - 1]);
    }
    tally.print_errors(errors);

    errors.clear();
    check_fixed_fields(hex.bytes, errors);
    if (errors.empty()) {
        std::printf("Fixed fields: correct\n");
    }
    tally.print_errors(errors);

    Problems warnings;
    const CalDate date = check_cal_date(hex.bytes, warnings);
    if (date.valid) {
        std::printf("Calibration date: %s\n", date.text.c_str());
    }
    tally.print_warnings(warnings);

    dump_digital_coeffs(to_host_image(hex.bytes), print_row);
}

void report_source(const HexImage& hex, const char* name, Tally& tally) {
    const SourceImage source = build_source_image(name);
    if (!source.ok) {
        tally.print_errors({source.failure});
        return;
    }
    if (!hex.complete) {
        std::printf("Not compared with %s: the file does not give the whole image\n",
                    source.label.c_str());
        return;
    }
    Problems differences;
    compare_with_source(hex.bytes, source, differences);
    if (differences.empty()) {
        std::printf("Matches %s\n", source.label.c_str());
        return;
    }
    std::printf("Differs from %s in %d field%s:\n", source.label.c_str(),
                static_cast<int>(differences.size()), differences.size() == 1 ? "" : "s");
    tally.print_errors(differences);
}

void print_verdict(const char* hex_path, const Tally& tally) {
    std::printf("%s: %s", hex_path, tally.errors == 0 ? "verified" : "FAILED");
    if (tally.errors != 0) {
        std::printf(", %d error%s", tally.errors, tally.errors == 1 ? "" : "s");
    }
    if (tally.warnings != 0) {
        std::printf(", %d warning%s", tally.warnings, tally.warnings == 1 ? "" : "s");
    }
    std::printf("\n");
}

int usage_error(const char* complaint, const char* argument) {
    if (complaint != nullptr) {
        std::fprintf(stderr, "morbelt-verify: %s%s\n", complaint, argument);
    }
    std::fprintf(stderr, "%s", USAGE);
    return 2;
}

} // namespace

int run_verify(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s", USAGE);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("morbelt-verify %s\n", MORBELT_VERSION);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        return usage_error(argc < 2 ? "no HEX file given" : "too many arguments", "");
    }
    // A file whose name begins with '-' is still reachable as ./-NAME.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            return usage_error("unknown option ", argv[i]);
        }
    }
    const char* hex_path = argv[1];
    const char* name = argc == 3 ? argv[2] : nullptr;

    Tally tally;
    Problems problems;
    std::vector<unsigned char> data;
    HexImage hex;
    if (read_hex_file(hex_path, data, problems)) {
        hex = read_intel_hex(data.data(), data.size(), problems);
        if (problems.empty()) {
            std::printf("Records: %d data records give bytes 0000 to 00FF once each; "
                        "end-of-file record on line %d\n",
                        hex.data_records, hex.end_record_line);
        }
    }
    tally.print_errors(problems);
    if (hex.complete) {
        report_image(hex, tally);
    }
    if (name != nullptr) {
        report_source(hex, name, tally);
    }
    print_verdict(hex_path, tally);
    return tally.errors == 0 ? 0 : 1;
}

} // namespace morbelt
