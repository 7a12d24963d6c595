// The Intel HEX reader of morbelt-verify on arbitrary files, and the image
// checks on every image it assembles: no input may crash them, and every input
// either reads as a sound HEX file or gets at least one message. The JSON
// report of every input is plain ASCII, parses, and says what the report holds.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "driver/dumps.h"
#include "fuzz_check.h"
#include "output/intel_hex.h"
#include "verify/hex_reader.h"
#include "verify/image_checks.h"
#include "verify/image_fields.h"
#include "verify/source_compare.h"
#include "verify/verify_json.h"
#include "verify/verify_report.h"

namespace {

using namespace morbelt;

// Formats each dump row as the run log would, and keeps nothing.
void format_row(const char* format, ...) {
    char row[256];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(row, sizeof row, format, args);
    va_end(args);
}

// One problem is one line of the report.
void check_messages(const Problems& problems) {
    for (const Problem& problem : problems) {
        FUZZ_CHECK(!problem.text.empty());
        FUZZ_CHECK(problem.text.find('\n') == std::string::npos);
        FUZZ_CHECK(problem.text.find('\r') == std::string::npos);
    }
}

// Every byte that is not printable ASCII was escaped; the line ends are the
// layout's own.
bool plain_ascii(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\n' && (byte < 0x20 || byte > 0x7E)) {
            return false;
        }
    }
    return true;
}

// The JSON report of the input, named by its first bytes so that names of any
// bytes are tried too, and compared with its own image when it has one.
void check_json_report(const std::uint8_t* data, std::size_t size) {
    VerifyReport report;
    report.file.assign(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    check_hex_data(data, size, report);
    if (report.hex.complete) {
        SourceImage same;
        same.ok = true;
        same.label = "S";
        std::memcpy(same.bytes, report.hex.bytes, DIGITAL_IMAGE_SIZE);
        compare_report_with_source(same, report);
    }
    const std::string text = format_json_report(report);
    FUZZ_CHECK(plain_ascii(text));
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(!json.is_discarded());
    FUZZ_CHECK(json.is_object());

    const int errors = error_count(report);
    const int warnings = warning_count(report);
    FUZZ_CHECK(json.at("errors") == errors);
    FUZZ_CHECK(json.at("warnings") == warnings);
    FUZZ_CHECK(json.at("status") == (errors == 0 ? "verified" : "failed"));
    FUZZ_CHECK(json.at("problems").size() == static_cast<std::size_t>(errors + warnings));
    FUZZ_CHECK(json.at("image").is_object() == report.hex.complete);
    FUZZ_CHECK(json.at("file").is_string());
    if (report.hex.complete) {
        FUZZ_CHECK(json.at("image").size() == image_fields().size());
        FUZZ_CHECK(json.at("matches") == true);
    } else {
        FUZZ_CHECK(!json.contains("matches"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Problems problems;
    const HexImage image = read_intel_hex(data, size, problems);
    check_messages(problems);
    // Silence is a verdict: it must mean the whole image was read.
    FUZZ_CHECK(!problems.empty() || (image.complete && image.end_record_line > 0));
    FUZZ_CHECK(image.complete || !problems.empty());

    if (problems.empty()) {
        // A file that reads cleanly has one image: written the way morbelt
        // writes it, that image reads back unchanged.
        char text[INTEL_HEX_SIZE];
        format_intel_hex(image.bytes, text);
        Problems again;
        const HexImage reread =
            read_intel_hex(reinterpret_cast<const unsigned char*>(text), sizeof text, again);
        FUZZ_CHECK(again.empty());
        FUZZ_CHECK(std::memcmp(reread.bytes, image.bytes, DIGITAL_IMAGE_SIZE) == 0);
    }

    if (image.complete) {
        Problems errors;
        Problems warnings;
        check_image(image.bytes, errors, warnings);
        check_messages(errors);
        check_messages(warnings);
        dump_digital_coeffs(to_host_image(image.bytes), format_row);

        SourceImage same;
        same.ok = true;
        same.label = "S";
        std::memcpy(same.bytes, image.bytes, DIGITAL_IMAGE_SIZE);
        Problems differences;
        compare_with_source(image.bytes, same, differences);
        FUZZ_CHECK(differences.empty());
    }

    check_json_report(data, size);
    return 0;
}
