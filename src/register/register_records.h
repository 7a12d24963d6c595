#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "register/register_schema.h"

namespace morbelt {

// What a run of a batch is: a conversion of a lot, or an audit of one on disk.
inline constexpr const char* RUN_CONVERT = "convert";
inline constexpr const char* RUN_AUDIT = "audit";

// The status of a unit whose image was made, and that of a re-run which
// brought its serial's current CRF and CRT again, in the same lot.
inline constexpr const char* STATUS_CONVERTED = "converted";
inline constexpr const char* STATUS_UNCHANGED = "unchanged";
// A batch's unit that wrote its HEX without a log made an image too.
inline constexpr const char* STATUS_CONVERTED_WITHOUT_LOG = "converted-without-log";

// Whether a unit of this status made a new image of its serial, and so
// supersedes the serial's record before it.
bool makes_image(const std::string& status);

// The warnings that recording gives.
inline constexpr const char* WARNING_CALIBRATION_DRIFT = "calibration_drift";
inline constexpr const char* WARNING_SAME_CALIBRATION = "same_calibration";

// The start of one batch: it ties the batch's units together.
struct RunRecord {
    std::int64_t id = 0; // given when recorded
    std::string kind = RUN_CONVERT;
    std::string started_utc; // "2026-12-17T14:30:00Z"
    std::string lot;
    std::string operator_name;
    std::string host;
    std::string morbelt_version;
    std::string command_line;
    std::string options; // the options that change results, as given
    // Of a record imported from another register: that record's
    // record_sha256 and station.
    std::optional<std::string> origin_sha256;
    std::optional<std::string> origin_station;
    std::string record_sha256;
};

// One unit of one run.
struct UnitRecord {
    std::int64_t id = 0; // given when recorded
    std::int64_t run = 0;
    std::string lot;
    std::string unit; // its path, as the batch names it
    std::string converted_utc;
    std::string operator_name;
    std::string host;
    std::string morbelt_version;
    std::string options;
    std::string status;
    std::string message;
    // As the image holds them; absent where there is no image.
    std::optional<std::string> serial_number; // "20A517"
    std::optional<std::string> part_number;
    std::optional<std::string> calibration_date;
    std::optional<std::string> crf_sha256;
    std::optional<std::string> crt_sha256;
    std::optional<std::string> hex_sha256;
    std::optional<std::string> log_sha256;
    std::optional<std::string> crf; // the files' bytes: the original data
    std::optional<std::string> crt;
    std::optional<std::string> image; // the 256 bytes
    std::optional<std::string> image_sha256;
    std::optional<std::string> accuracy; // "pass", "warning", "error"
    std::optional<double> pressure_error_percent_fs;
    std::optional<double> temperature_error;
    std::optional<std::string> reading_notes; // one note a line
    // An unchanged unit: the record whose image it is.
    std::optional<std::int64_t> same_as;
    // A unit that supersedes another: the one it was compared with, and how
    // far the calibration moved.
    std::optional<std::int64_t> compared_with;
    std::optional<double> drift_pressure_percent_fs;
    std::optional<double> drift_temperature;
    std::optional<std::string> changed_fields; // comma-separated
    std::optional<std::string> warnings;       // comma-separated
    std::optional<std::string> reason;
    // Of a record imported from another register: that record's
    // record_sha256 and station.
    std::optional<std::string> origin_sha256;
    std::optional<std::string> origin_station;
    std::string record_sha256;

    // Derived when queried, never stored: the later record of the same serial
    // that made a new image.
    std::optional<std::int64_t> superseded_by;
};

// The end of a run, an entry of its own so that no row is ever changed.
struct RunEnd {
    std::int64_t id = 0;
    std::int64_t run = 0;
    std::string ended_utc;
    int exit_status = 0;
    std::int64_t units = 0; // units recorded in the run
    // Of a record imported from another register: that record's
    // record_sha256 and station.
    std::optional<std::string> origin_sha256;
    std::optional<std::string> origin_station;
    std::string record_sha256;
};

// The serial number as the CRF writes it ("20A517") from the 256 bytes of an
// image: the last three bytes of its serial field, in hexadecimal.
std::string serial_number_of_image(const std::string& image);

RegisterRow run_row(const RunRecord& run);
RegisterRow unit_row(const UnitRecord& unit);
RegisterRow run_end_row(const RunEnd& end);
RunRecord run_from_row(const RegisterRowValues& values);
UnitRecord unit_from_row(const RegisterRowValues& values);
RunEnd run_end_from_row(const RegisterRowValues& values);

} // namespace morbelt
