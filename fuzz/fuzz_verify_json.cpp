// The JSON report of morbelt-verify on arbitrary files: for every input it
// is plain ASCII, parses with a JSON library written by others, and says what
// the report holds (counts, status, problems, the image and whether it
// matches its source). The round trip through the parser is the point here;
// the reader alone has fuzz_hex_reader.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "verify/image_fields.h"
#include "verify/source_compare.h"
#include "verify/verify_json.h"
#include "verify/verify_report.h"

namespace {

using namespace morbelt;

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
    check_json_report(data, size);
    return 0;
}
