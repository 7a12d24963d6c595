#include "batch/lot_checks.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace morbelt {

namespace {

constexpr const char* DUPLICATE_SERIAL = "duplicate_serial";
constexpr std::size_t SERIAL_OFFSET = 4;

std::uint32_t serial_of(const UnitReport& report) {
    const std::uint8_t* bytes = report.image + SERIAL_OFFSET;
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

std::string serial_text(std::uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(serial));
    return text;
}

// The most other units a duplicate's sentence names; the rest are counted,
// so that a lot of one serial number costs the same per unit at any size.
constexpr std::size_t NAMED_OTHERS = 5;

// "serial number 0D20A517 is also that of lot7/PT1, lot7/PT3 (duplicate_serial)",
// naming the first NAMED_OTHERS of the other carriers in order, then "and K
// others". Carriers holds self once.
std::string duplicate_sentence(const std::vector<UnitReport>& reports,
                               const std::vector<std::size_t>& carriers, std::size_t self) {
    std::string sentence = "serial number ";
    sentence += serial_text(serial_of(reports[self]));
    sentence += " is also that of ";
    // Self is one of the carriers, once; only the names shown are visited.
    std::size_t named = 0;
    for (std::size_t i = 0; i < carriers.size() && named < NAMED_OTHERS; ++i) {
        if (carriers[i] == self) {
            continue;
        }
        if (named != 0) {
            sentence += ", ";
        }
        sentence += unit_label(reports[carriers[i]].unit);
        ++named;
    }
    const std::size_t rest = carriers.size() - 1 - named;
    if (rest > 0) {
        sentence += " and ";
        sentence += std::to_string(rest);
        sentence += rest == 1 ? " other" : " others";
    }
    sentence += " (";
    sentence += DUPLICATE_SERIAL;
    sentence += ")";
    return sentence;
}

void add_duplicate_warning(UnitReport& report) {
    std::vector<std::string>& warnings = report.warnings;
    if (std::find(warnings.begin(), warnings.end(), DUPLICATE_SERIAL) == warnings.end()) {
        warnings.emplace_back(DUPLICATE_SERIAL);
    }
}

} // namespace

std::string check_duplicate_serial(std::vector<UnitReport>& reports, SerialIndex& index) {
    const std::size_t self = reports.size() - 1;
    if (!reports[self].has_image) {
        return {};
    }
    std::vector<std::size_t>& carriers = index.units[serial_of(reports[self])];
    carriers.push_back(self);
    if (carriers.size() < 2) {
        return {};
    }
    // The units before already carry the warning, but for the first, whose
    // serial number was not shared until now.
    if (carriers.size() == 2) {
        add_duplicate_warning(reports[carriers[0]]);
    }
    add_duplicate_warning(reports[self]);
    return unit_label(reports[self].unit) +
           ": warning: " + duplicate_sentence(reports, carriers, self);
}

void close_lot_checks(std::vector<UnitReport>& reports, const SerialIndex& index) {
    for (const auto& [serial, carriers] : index.units) {
        if (carriers.size() < 2) {
            continue;
        }
        for (const std::size_t unit : carriers) {
            std::string& message = reports[unit].message;
            if (!message.empty()) {
                message += "; ";
            }
            message += duplicate_sentence(reports, carriers, unit);
        }
    }
}

} // namespace morbelt
