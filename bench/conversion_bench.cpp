/*
 * Times the conversion of one example pair with Google Benchmark, first as a whole and then stage
 * by stage. The pair's text is held in memory and parsed into an analog record, which becomes a
 * digital image, then big-endian bytes, then Intel HEX text or an accuracy judgement. Stage
 * benchmarks do their preparation before the timed loop, so their rates cover the named stage
 * alone. The text dumps share one global buffer and its length, which has to be set back to zero
 * before each pass.
 */
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "accuracy/accuracy.h"
#include "accuracy/accuracy_svg.h"
#include "analog/analog_coeffs.h"
#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "digital/big_endian.h"
#include "digital/build_digital_coeffs.h"
#include "digital/digital_coeffs.h"
#include "driver/dumps.h"
#include "output/intel_hex.h"
#include "platform/text_file.h"

using namespace morbelt;

namespace {

// The example pair is read once, so file access stays out of the timings.
struct ExampleFiles {
    std::string crf;
    std::string crt;
};

// Binary mode keeps the line ends as they are in the file. An unreadable file ends the whole
// process with status 2, so no benchmark runs on empty text.
std::string read_whole(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const ExampleFiles& example() {
    // Being a function-local static, the pair is loaded on the first call and lives until the
    // process exits, so pointers into its text stay valid for the readers.
    static const ExampleFiles files{read_whole(MORBELT_EXAMPLES_DIR "/PT4471.CRF"),
                                    read_whole(MORBELT_EXAMPLES_DIR "/PT4471.CRT")};
    return files;
}

// Both dumps together come to a few kilobytes; the buffer is reset per
// conversion, and output that would not fit is cut rather than overrun.
char dump_buffer[16384];
// Characters held before the terminating null; stays at or below 16383, so the room computed from
// it is at least 1.
std::size_t dump_length = 0;

void dump_to_buffer(const char* format, ...) {
    const std::size_t room = sizeof dump_buffer - dump_length;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(dump_buffer + dump_length, room, format, args);
    va_end(args);
    if (n > 0) {
        // vsnprintf returns the length it wanted, not what it wrote. With 4 bytes of room and a
        // 10-character text, 3 characters fit beside the null, so 3 is added and not 10; adding 10
        // would make the next room wrap around to a huge value.
        dump_length += static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room - 1;
    }
}

// Fills one record from both texts, the CRF first; the CRT is not tried when the CRF fails, and
// the record is then incomplete.
bool read_example(AnalogCoeffs& analog) {
    const ExampleFiles& files = example();
    TextIn crf;
    text_open_memory(crf, files.crf.data(), files.crf.size());
    if (read_crf_lines(crf, analog) != READ_OK) {
        return false;
    }
    TextIn crt;
    text_open_memory(crt, files.crt.data(), files.crt.size());
    return read_crt_lines(crt, analog) == READ_OK;
}

// Call after the timed loop, when the iteration count is final. kIsRate divides it by the elapsed
// time: 5000 passes in 2 seconds show as 2500 per second.
void report_rate(benchmark::State& state) {
    state.counters["conversions"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Everything a run does between opening the files and writing the HEX file.
void BM_Conversion(benchmark::State& state) {
    AnalogCoeffs analog;
    DigitalCoeffs image;
    char hex[INTEL_HEX_SIZE];
    for (auto _ : state) {
        if (!read_example(analog)) {
            state.SkipWithError("the example pair did not read");
            break;
        }
        dump_length = 0;
        // Dumped before the build, which may adjust the record.
        dump_analog_coeffs(analog, dump_to_buffer);
        build_digital_coeffs(analog, image);
        dump_digital_coeffs(image, dump_to_buffer);
        // Swaps the image in place, so the digital dump has to come before it.
        to_big_endian(image);
        std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
        std::memcpy(bytes, &image, sizeof bytes);
        format_intel_hex(bytes, hex);
        benchmark::DoNotOptimize(hex);
        benchmark::DoNotOptimize(dump_buffer);
        // Makes the compiler treat the buffers' contents as used, so the writes into them are not
        // dropped.
        benchmark::ClobberMemory();
    }
    report_rate(state);
}
BENCHMARK(BM_Conversion);

void BM_ReadFiles(benchmark::State& state) {
    AnalogCoeffs analog;
    for (auto _ : state) {
        if (!read_example(analog)) {
            state.SkipWithError("the example pair did not read");
            break;
        }
        benchmark::DoNotOptimize(analog);
    }
    report_rate(state);
}
BENCHMARK(BM_ReadFiles);

void BM_BuildImage(benchmark::State& state) {
    AnalogCoeffs read;
    if (!read_example(read)) {
        state.SkipWithError("the example pair did not read");
        return;
    }
    DigitalCoeffs image;
    for (auto _ : state) {
        // The build may adjust the record, so each pass starts from the text's values.
        AnalogCoeffs analog = read;
        // Hides the copied values from the optimiser, so the build cannot be worked out ahead of
        // the loop. The copy itself is part of the time measured.
        benchmark::DoNotOptimize(analog);
        build_digital_coeffs(analog, image);
        benchmark::DoNotOptimize(image);
    }
    report_rate(state);
}
BENCHMARK(BM_BuildImage);

void BM_Dumps(benchmark::State& state) {
    AnalogCoeffs analog;
    DigitalCoeffs image;
    if (!read_example(analog)) {
        state.SkipWithError("the example pair did not read");
        return;
    }
    // Keeps the record as it was before the build, so the analog dump prints the same values as in
    // BM_Conversion.
    AnalogCoeffs as_read = analog;
    build_digital_coeffs(analog, image);
    for (auto _ : state) {
        dump_length = 0;
        dump_analog_coeffs(as_read, dump_to_buffer);
        dump_digital_coeffs(image, dump_to_buffer);
        benchmark::DoNotOptimize(dump_buffer);
        benchmark::ClobberMemory();
    }
    report_rate(state);
}
BENCHMARK(BM_Dumps);

void BM_IntelHex(benchmark::State& state) {
    AnalogCoeffs analog;
    DigitalCoeffs image;
    if (!read_example(analog)) {
        state.SkipWithError("the example pair did not read");
        return;
    }
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
    std::memcpy(bytes, &image, sizeof bytes);
    char hex[INTEL_HEX_SIZE];
    for (auto _ : state) {
        // Makes the bytes count as possibly changed on each pass; otherwise the formatting of
        // constant input could be moved out of the loop.
        benchmark::DoNotOptimize(bytes);
        format_intel_hex(bytes, hex);
        benchmark::DoNotOptimize(hex);
    }
    report_rate(state);
}
BENCHMARK(BM_IntelHex);

// The judgement of one converted unit: the example's record as read against
// the image as written. Its rate beside BM_Conversion's tells what judging
// every unit adds to converting it.
void BM_Judgement(benchmark::State& state) {
    AnalogCoeffs as_read;
    if (!read_example(as_read)) {
        state.SkipWithError("the example pair did not read");
        return;
    }
    // The build works on a copy, since the judgement compares the image with the record as read.
    AnalogCoeffs analog = as_read;
    DigitalCoeffs image;
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
    std::memcpy(bytes, &image, sizeof bytes);
    const AccuracyTolerance tolerance;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        AccuracyResult result = judge_accuracy(as_read, bytes, tolerance);
        benchmark::DoNotOptimize(result);
    }
    report_rate(state);
}
BENCHMARK(BM_Judgement);

// The picture of one judged unit, as --plot writes it.
void BM_AccuracySvg(benchmark::State& state) {
    AnalogCoeffs as_read;
    if (!read_example(as_read)) {
        state.SkipWithError("the example pair did not read");
        return;
    }
    AnalogCoeffs analog = as_read;
    DigitalCoeffs image;
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::uint8_t bytes[DIGITAL_IMAGE_SIZE];
    std::memcpy(bytes, &image, sizeof bytes);
    // Judged once, outside the loop, so the rate is that of drawing alone, including the
    // allocation of the string.
    const AccuracyResult result = judge_accuracy(as_read, bytes, AccuracyTolerance{});
    for (auto _ : state) {
        std::string svg = accuracy_svg(result);
        benchmark::DoNotOptimize(svg);
    }
    report_rate(state);
}
BENCHMARK(BM_AccuracySvg);

} // namespace

// Defines main, so it stands outside the unnamed namespace.
BENCHMARK_MAIN();
