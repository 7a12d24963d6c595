#include "driver/convert_unit.h"

#include <cstring>

#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "digital/big_endian.h"
#include "digital/build_digital_coeffs.h"
#include "driver/base_name.h"
#include "driver/conversion.h"
#include "driver/read_failure.h"
#include "driver/run_log.h"
#include "platform/log_file.h"

namespace morbelt {

namespace {

// The console line goes out before the run log's line that completes the
// unfinished progress text, as the command prints it.
void fail(UnitOutcome& outcome, const std::string& line, void (*report)(const char*)) {
    outcome.message = line;
    if (report != nullptr) {
        report(line.c_str());
    }
}

// Both reads; READ_OK or the status of the one that failed, whose file name is
// left in file_name. The outcome keeps the status and which file it was.
ReadStatus read_both(const char* base_name, AnalogCoeffs& analog,
                     char (&file_name)[NAME_BUFFER_SIZE], UnitOutcome& outcome) {
    form_file_name(file_name, base_name, ".CRF");
    outcome.read_status = read_crf(file_name, analog);
    if (outcome.read_status != READ_OK) {
        return outcome.read_status;
    }
    form_file_name(file_name, base_name, ".CRT");
    outcome.read_status = read_crt(file_name, analog);
    outcome.crt_read_failed = outcome.read_status != READ_OK;
    return outcome.read_status;
}

} // namespace

UnitOutcome convert_unit(const char* base_name, void (*report)(const char* line),
                         const ReplaceSeam* seam, HexPlacement* placement) {
    UnitOutcome outcome;
    const bool log_due = open_run_log(base_name);
    const bool log_opened = log_is_open();

    char file_name[NAME_BUFFER_SIZE];
    AnalogCoeffs analog;
    const ReadStatus status = read_both(base_name, analog, file_name, outcome);
    if (status != READ_OK) {
        fail(outcome, read_failure_text(status, file_name), report);
        log_read_failure(status);
    } else {
        outcome.analog = analog;
        DigitalCoeffs image;
        const std::size_t before = last_output_write();
        outcome.converted = run_conversion(analog, image, base_name, file_name, seam,
                                           &outcome.hex_id, placement) == 0;
        // The console's and the log's words for a HEX file that was not written.
        const bool elsewhere = placement != nullptr && !placement->chosen.empty();
        const std::string not_written =
            std::string("Failed to write ") +
            (elsewhere ? placement->chosen.c_str() : static_cast<const char*>(file_name));
        const char* const log_not_written = "Failed to write file\n";
        if (outcome.converted && last_output_write() != before) {
            // Written later, with its group: should it fail then, the log
            // says so as it would have had it failed now.
            outcome.hex_step = last_output_write();
            outcome.message_if_unwritten = not_written;
            log_told_of_step(outcome.hex_step, "Done\n", log_not_written);
        }
        outcome.has_image = true;
        std::memcpy(outcome.image, &image, sizeof outcome.image);
        if (!outcome.converted) {
            outcome.hex_is_log = log_opened && is_run_log(file_name);
            // A HEX file that was not written is never reported as written.
            fail(outcome, not_written, report);
            log_printf("%s", log_not_written);
        }
    }
    const std::size_t before_log = last_output_write();
    outcome.log_written = log_close(&outcome.log_id) && log_opened;
    if (outcome.log_written && last_output_write() != before_log) {
        outcome.log_step = last_output_write();
    }
    outcome.log_failed = log_due && !outcome.log_written;
    return outcome;
}

UnitOutcome dry_run_unit(const char* base_name) {
    UnitOutcome outcome;
    char file_name[NAME_BUFFER_SIZE];
    // What the run would find when it writes its files, foreseen without
    // writing: the same checks, the same names.
    bool log_existed = false;
    if (run_log_wanted(base_name)) {
        form_file_name(file_name, base_name, ".LOG");
        outcome.log_id = FileId{};
        outcome.log_written = output_possible(file_name, &outcome.log_id);
        outcome.log_failed = !outcome.log_written;
        log_existed = outcome.log_id != FileId{};
    }
    AnalogCoeffs analog;
    const ReadStatus status = read_both(base_name, analog, file_name, outcome);
    if (status != READ_OK) {
        outcome.message = read_failure_text(status, file_name);
        return outcome;
    }
    outcome.analog = analog;
    DigitalCoeffs image;
    build_digital_coeffs(analog, image);
    to_big_endian(image);
    std::memcpy(outcome.image, &image, sizeof outcome.image);
    outcome.has_image = true;
    form_file_name(file_name, base_name, ".HEX");
    const bool hex_possible = output_possible(file_name, &outcome.hex_id);
    outcome.hex_is_log = outcome.log_written && log_existed && outcome.hex_id == outcome.log_id;
    outcome.converted = hex_possible && !outcome.hex_is_log;
    if (outcome.hex_is_log) {
        outcome.log_written = false; // kept as it was, as the run keeps it
        outcome.log_failed = true;
    }
    if (!outcome.converted) {
        outcome.message = std::string("Failed to write ") + file_name;
    }
    return outcome;
}

} // namespace morbelt
