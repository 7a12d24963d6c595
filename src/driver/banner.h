#pragma once

namespace morbelt {

// The maker's notice after "Morbelt V2.0 - " on the banner and the log's first
// line, and the web address on the log's second line.
inline constexpr const char* MAKER_NOTICE = "Pressure transducer calibration converter";
inline constexpr const char* MAKER_WEB_ADDRESS = "https://morbelt.invalid/";

} // namespace morbelt
