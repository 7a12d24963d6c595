// The Intel HEX reader of morbelt-verify on arbitrary files, and the image
// checks on every image it assembles: no input may crash them, and every input
// either reads as a sound HEX file or gets at least one message. The JSON
// report of the same inputs has a target of its own (fuzz_verify_json), so
// this one runs at the reader's own speed.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/dumps.h"
#include "fuzz_check.h"
#include "output/intel_hex.h"
#include "verify/hex_reader.h"
#include "verify/image_checks.h"
#include "verify/image_fields.h"
#include "verify/source_compare.h"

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
    return 0;
}
