#include "driver/run.h"

#include <cstdio>
#include <cstring>

#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "digital/digital_coeffs.h"
#include "driver/banner.h"
#include "driver/base_name.h"
#include "driver/conversion.h"
#include "driver/read_failure.h"
#include "driver/run_log.h"
#include "driver/wait_seconds.h"
#include "platform/log_file.h"

namespace morbelt {

namespace {

// The console line first, then the line that completes the reader's
// unfinished progress text in the run log.
void report_read_failure(ReadStatus status, const char* file_name) {
    std::printf("%s\n", read_failure_text(status, file_name).c_str());
    log_read_failure(status);
}

int failure_ending() {
    log_close();
    std::printf("\n!!CONVERSION FAILED!!\nPRESS 'ENTER' TO QUIT");
    std::fflush(stdout);
    // Any character ends the wait, and so does the end of input.
    (void)std::getchar();
    return 1;
}

int success_ending() {
    log_close();
    std::printf("Conversion Successful - Hex File Written\n");
    std::printf("----------------------------------------\n");
    std::fflush(stdout);
    wait_seconds(3);
    return 0;
}

} // namespace

int run_morbelt(int argc, char** argv) {
    if (argc != 2) {
        std::printf("\nUsage: MORBELT filename\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("\nMorbelt V2.0 - %s\n\n\n\n", MAKER_NOTICE);

    char base_name[NAME_BUFFER_SIZE];
    char file_name[NAME_BUFFER_SIZE];
    // Names that would not fit the name buffers are refused before any file
    // is touched.
    const std::size_t argument_length = std::strlen(argv[1]);
    if (argument_length >= NAME_BUFFER_SIZE) {
        std::printf("File name too long\n");
        return failure_ending();
    }
    std::memcpy(base_name, argv[1], argument_length + 1);
    strip_extension(base_name);
    if (std::strlen(base_name) > MAX_BASE_NAME) {
        std::printf("File name too long\n");
        return failure_ending();
    }

    open_run_log(base_name);

    AnalogCoeffs analog;
    form_file_name(file_name, base_name, ".CRF");
    ReadStatus status = read_crf(file_name, analog);
    if (status != READ_OK) {
        report_read_failure(status, file_name);
        return failure_ending();
    }
    form_file_name(file_name, base_name, ".CRT");
    status = read_crt(file_name, analog);
    if (status != READ_OK) {
        report_read_failure(status, file_name);
        return failure_ending();
    }

    DigitalCoeffs image;
    if (run_conversion(analog, image, base_name, file_name) != 0) {
        // A HEX file that was not written is never reported as written.
        std::printf("Failed to write %s\n", file_name);
        log_printf("Failed to write file\n");
        return failure_ending();
    }
    return success_ending();
}

} // namespace morbelt
