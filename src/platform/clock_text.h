#pragma once

#include <ctime>
#include <string>

namespace morbelt {

// when in UTC, ISO 8601 to the second: "2026-12-16T21:40:05Z".
std::string utc_timestamp(std::time_t when);

// when in the local time zone with its offset from UTC, for people:
// "2026-12-16 22:40:05 +01:00".
std::string local_time_with_offset(std::time_t when);

// when in the local time zone, for a file's name: "20261217-143012".
std::string local_file_stamp(std::time_t when);

} // namespace morbelt
