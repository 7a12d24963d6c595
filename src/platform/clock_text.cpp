/*
 * Turns a moment into text in two steps: broken_down splits it into UTC or local fields, then
 * formatted prints them. The zone offset comes from splitting the same moment both ways and
 * subtracting. When the local split fails, the two local forms fall back to UTC; when that fails
 * too, the result is empty.
 */
#include "platform/clock_text.h"

#include <cstdio>
#include <cstdlib>

namespace morbelt {

namespace {

// The thread-safe forms of gmtime and localtime differ by platform.
bool broken_down(std::time_t when, bool local, std::tm& out) {
#ifdef _WIN32
    // The Windows forms take the result first and return 0 on success; the POSIX forms take it
    // second and return null on failure.
    return (local ? localtime_s(&out, &when) : gmtime_s(&out, &when)) == 0;
#else
    return (local ? localtime_r(&when, &out) : gmtime_r(&when, &out)) != nullptr;
#endif
}

std::string formatted(const std::tm& time, const char* format) {
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &time);
    return std::string(text, length);
}

// Seconds east of UTC of the local time tm, found from the two broken-down
// forms of one moment, so no platform field (tm_gmtoff) is needed.
long offset_seconds(std::time_t when, const std::tm& local) {
    std::tm utc{};
    if (!broken_down(when, false, utc)) {
        return 0;
    }
    // The two dates are at most a day apart, but tm_yday restarts at new year, so there the year
    // decides. Local 00:30 on 1 January against 23:30 UTC gives 1 day, (24 + 0 - 23) * 60 = 60
    // minutes, 3600 seconds.
    const long day_difference = (local.tm_year != utc.tm_year)
                                    ? (local.tm_year > utc.tm_year ? 1 : -1)
                                    : (local.tm_yday - utc.tm_yday);
    return ((day_difference * 24L + (local.tm_hour - utc.tm_hour)) * 60L +
            (local.tm_min - utc.tm_min)) *
               60L +
           (local.tm_sec - utc.tm_sec);
}

} // namespace

std::string utc_timestamp(std::time_t when) {
    std::tm utc{};
    if (!broken_down(when, false, utc)) {
        return {};
    }
    return formatted(utc, "%Y-%m-%dT%H:%M:%SZ");
}

std::string local_time_with_offset(std::time_t when) {
    std::tm local{};
    if (!broken_down(when, true, local)) {
        return utc_timestamp(when);
    }
    const long offset = offset_seconds(when, local);
    // The sign is printed apart from the magnitude: -12600 seconds gives 210 minutes, so "
    // -03:30".
    const long minutes = std::labs(offset) / 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, " %c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return formatted(local, "%Y-%m-%d %H:%M:%S") + zone;
}

std::string local_file_stamp(std::time_t when) {
    std::tm local{};
    if (!broken_down(when, true, local) && !broken_down(when, false, local)) {
        return {};
    }
    return formatted(local, "%Y%m%d-%H%M%S");
}

} // namespace morbelt
