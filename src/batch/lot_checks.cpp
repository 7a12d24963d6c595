#include "batch/lot_checks.h"

#include <algorithm>
#include <cstdio>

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

// "serial number 0D20A517 is also that of lot7/PT1, lot7/PT3 (duplicate_serial)"
std::string duplicate_sentence(const std::vector<UnitReport>& reports,
                               const std::vector<std::size_t>& carriers, std::size_t self) {
    std::string sentence = "serial number ";
    sentence += serial_text(serial_of(reports[self]));
    sentence += " is also that of ";
    bool first = true;
    for (const std::size_t other : carriers) {
        if (other == self) {
            continue;
        }
        if (!first) {
            sentence += ", ";
        }
        sentence += unit_label(reports[other].unit);
        first = false;
    }
    sentence += " (";
    sentence += DUPLICATE_SERIAL;
    sentence += ")";
    return sentence;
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
    for (const std::size_t unit : carriers) {
        std::vector<std::string>& warnings = reports[unit].warnings;
        if (std::find(warnings.begin(), warnings.end(), DUPLICATE_SERIAL) == warnings.end()) {
            warnings.emplace_back(DUPLICATE_SERIAL);
        }
    }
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
