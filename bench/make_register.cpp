// Makes a register of a given number of unit records for
// bench/register_query.sh and bench/register_server.sh, in a file or on a
// server, through the register's own functions (record_run,
// record_units, record_run_end), so that every record is chained and judged
// as a batch's would be: lots of 1000 units, each serial converted twice
// from the example pair (its serial line changed), the second time in a later
// lot, which supersedes the first and is compared with it.
//
//   morbelt_make_register LOCATION RECORDS
//
// LOCATION is a file, or a server's database as --history takes it, whose
// register is made (or migrated) here as init-server would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "digital/digital_coeffs.h"
#include "fingerprint/sha256.h"
#include "output/intel_hex.h"
#include "register/register.h"

namespace {

using namespace morbelt;

constexpr int LOT_UNITS = 1000;
constexpr int GROUP = 256;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string digest(const std::string& bytes) {
    return sha256_hex(sha256_of(bytes.data(), bytes.size()));
}

// text with its first line replaced, its line end kept.
std::string with_first_line(const std::string& text, const std::string& line) {
    std::size_t end = text.find('\n');
    if (end != std::string::npos && end > 0 && text[end - 1] == '\r') {
        --end;
    }
    return line + text.substr(end);
}

// "L7", "lot7": appended piece by piece, as GCC 12's -Wrestrict misreads a
// literal plus a string in a Release build.
std::string named(const char* prefix, int number) {
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

char hex_digit(unsigned value) {
    return "0123456789ABCDEF"[value & 0xF];
}

UnitRecord unit_of(int serial, int lot, int index, const std::string& crf_template,
                   const std::string& crt_template) {
    std::string serial_text;
    for (int shift = 20; shift >= 0; shift -= 4) {
        serial_text += hex_digit(static_cast<unsigned>(serial) >> shift);
    }
    UnitRecord u;
    u.lot = named("L", lot);
    u.unit = named("lot", lot);
    u.unit += named("/PT", index);
    u.converted_utc = "2026-12-17T14:30:00Z";
    u.operator_name = "bench";
    u.host = "bench";
    u.morbelt_version = MORBELT_VERSION;
    u.options = "";
    u.status = STATUS_CONVERTED;
    u.message = "";
    u.serial_number = serial_text;
    u.part_number = "PT20K-A";
    u.calibration_date = "20260315";
    u.crf = with_first_line(crf_template, serial_text);
    u.crt = with_first_line(crt_template, serial_text);
    u.crf_sha256 = digest(*u.crf);
    u.crt_sha256 = digest(*u.crt);
    std::string image(DIGITAL_IMAGE_SIZE, 'a');
    const std::size_t at = offsetof(DigitalCoeffs, serial_number);
    image[at] = 0x0D;
    image[at + 1] = static_cast<char>(serial >> 16);
    image[at + 2] = static_cast<char>(serial >> 8);
    image[at + 3] = static_cast<char>(serial);
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
    std::memcpy(bytes, image.data(), DIGITAL_IMAGE_SIZE);
    char hex[INTEL_HEX_SIZE];
    format_intel_hex(bytes, hex);
    u.image = image;
    u.hex_sha256 = digest(std::string(hex, sizeof hex));
    u.log_sha256 = digest(u.unit);
    u.accuracy = "pass";
    u.pressure_error_percent_fs = 1.051e-06;
    u.temperature_error = 0.0001848;
    u.reading_notes = "";
    return u;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: morbelt_make_register LOCATION RECORDS\n");
        return 2;
    }
    const std::string location = argv[1];
    const int records = std::atoi(argv[2]);
    const std::string crf = read_file(MORBELT_EXAMPLES_DIR "/PT4471.CRF");
    const std::string crt = read_file(MORBELT_EXAMPLES_DIR "/PT4471.CRT");
    Register reg;
    std::string error;
    if (!open_register(location, RegisterAccess::make, reg, error)) {
        std::fprintf(stderr, "morbelt_make_register: %s\n", error.c_str());
        return 2;
    }
    const int serials = (records + 1) / 2;
    const RecordRules rules;
    for (int first = 0, lot = 1; first < records; first += LOT_UNITS, ++lot) {
        RunRecord run;
        run.started_utc = "2026-12-17T14:29:00Z";
        run.lot = named("L", lot);
        run.operator_name = "bench";
        run.host = "bench";
        run.morbelt_version = MORBELT_VERSION;
        run.command_line = "morbelt-batch --lot ";
        run.command_line += run.lot;
        run.command_line += named(" lot", lot);
        if (!record_run(reg, run, error)) {
            std::fprintf(stderr, "morbelt_make_register: %s\n", error.c_str());
            return 1;
        }
        const int last = std::min(records, first + LOT_UNITS);
        for (int start = first; start < last; start += GROUP) {
            std::vector<UnitRecord> group;
            for (int i = start; i < std::min(last, start + GROUP); ++i) {
                group.push_back(unit_of(i % serials + 1, lot, i - first + 1, crf, crt));
                group.back().run = run.id;
            }
            if (!record_units(reg, group, rules, error)) {
                std::fprintf(stderr, "morbelt_make_register: %s\n", error.c_str());
                return 1;
            }
        }
        RunEnd end;
        end.run = run.id;
        end.ended_utc = "2026-12-17T14:31:00Z";
        end.units = last - first;
        if (!record_run_end(reg, end, error)) {
            std::fprintf(stderr, "morbelt_make_register: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
