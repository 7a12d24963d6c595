// The judgement of an image's accuracy, fed the images the conversion makes:
// arbitrary coefficient files are read and converted as morbelt does, and
// every image of a pair that both readers accept is judged against the
// record it came from. The verdict must follow from the problems and the
// record hold what it says. Every solver of the judgement takes a bounded
// number of steps, so an input that hangs it shows as a libFuzzer timeout.
//
// Input: a CRF and a CRT, as fuzz_input.h describes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "accuracy/accuracy.h"
#include "accuracy/accuracy_svg.h"
#include "digital/big_endian.h"
#include "digital/build_digital_coeffs.h"
#include "digital/digital_coeffs.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/utf8_text.h"

namespace {

using namespace morbelt;

constexpr std::size_t IMAGE_SIZE = 256;

// Text a console or a page shows as it is: UTF-8 (a sentence may hold a
// sign such as "\xC2\xB1"), without control characters.
bool printable(const std::string& text) {
    for (const char c : text) {
        if ((c >= 0 && c < 0x20) || c == 0x7F) {
            return false;
        }
    }
    return text_as_utf8(text) == text;
}

// The verdict follows from the problems; the record holds what it says.
void check_accuracy(const AnalogCoeffs& as_read, const std::uint8_t (&image)[IMAGE_SIZE]) {
    const AccuracyResult result = judge_accuracy(as_read, image, AccuracyTolerance{});
    FUZZ_CHECK(result.grid == ACCURACY_GRID);
    bool error = false;
    bool warning = false;
    for (const AccuracyProblem& problem : result.problems) {
        // Errors come first.
        FUZZ_CHECK(!(warning && problem.severity == AccuracySeverity::error));
        error = error || problem.severity == AccuracySeverity::error;
        warning = warning || problem.severity == AccuracySeverity::warning;
        FUZZ_CHECK(!problem.message.empty() && printable(problem.message));
        FUZZ_CHECK(std::strlen(accuracy_code_name(problem.code)) > 0);
    }
    FUZZ_CHECK(result.verdict == (error     ? AccuracyVerdict::error
                                  : warning ? AccuracyVerdict::warning
                                            : AccuracyVerdict::pass));

    const AccuracyMap& map = result.map;
    const std::size_t n = ACCURACY_GRID;
    FUZZ_CHECK(map.temperatures.empty() || map.temperatures.size() == n);
    FUZZ_CHECK(map.pressures.size() == map.temperatures.size());
    FUZZ_CHECK(map.envelope.empty() || map.envelope.size() == n);
    FUZZ_CHECK(map.pressure_errors.size() == map.envelope.size() * map.envelope.size());
    FUZZ_CHECK(map.temperature_errors.size() == map.envelope.size());
    FUZZ_CHECK(result.has_temperature_error == !map.envelope.empty());
    bool any_envelope = false;
    for (const std::uint8_t row : map.envelope) {
        any_envelope = any_envelope || row != 0;
    }
    FUZZ_CHECK(result.has_pressure_error == any_envelope);
    // A figure that exists is a magnitude, or infinite where it is not a number.
    FUZZ_CHECK(!result.has_pressure_error || result.pressure_error >= 0.0);
    FUZZ_CHECK(!result.has_temperature_error || result.temperature_error >= 0.0);

    // One input, one judgement.
    const AccuracyResult again = judge_accuracy(as_read, image, AccuracyTolerance{});
    FUZZ_CHECK(again.verdict == result.verdict);
    FUZZ_CHECK(again.problems.size() == result.problems.size());

    // The picture, for one image in sixteen (it costs about twenty judgements);
    // the choice follows from the image, so a finding reproduces.
    if ((image[offsetof(DigitalCoeffs, pc)] ^ image[IMAGE_SIZE - 1]) % 16 == 0) {
        const std::string svg = accuracy_svg(result);
        FUZZ_CHECK(svg.rfind("<svg ", 0) == 0);
        FUZZ_CHECK(svg.size() >= 6 && svg.compare(svg.size() - 6, 6, "</svg>") == 0);
        for (const char c : svg) {
            FUZZ_CHECK(c == '\n' || (c >= 0x20 && c <= 0x7E));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPair pair;
    if (!split_pair(data, size, pair)) {
        return 0;
    }
    AnalogCoeffs as_read;
    bool crt_failed = false;
    if (read_pair(pair, as_read, crt_failed) != READ_OK) {
        return 0;
    }
    // The build may replace the prescale; the judgement gets the record as read.
    AnalogCoeffs analog;
    std::memcpy(&analog, &as_read, sizeof analog);
    DigitalCoeffs image;
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::uint8_t bytes[IMAGE_SIZE];
    std::memcpy(bytes, &image, sizeof bytes);
    check_accuracy(as_read, bytes);
    return 0;
}
