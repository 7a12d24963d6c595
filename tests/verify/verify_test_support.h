/*
 * Builds Intel HEX text for the verify tests, both as fixed known output and as records made on
 * demand. The usual path starts from the example's lines, decodes them to image bytes, cuts those
 * into records of another length and joins the result into file text. Nothing is shared or kept
 * between calls: each function returns a new value, so a test may alter what it gets.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "digital/digital_coeffs.h"

namespace morbelt::verify_test {

using Lines = std::vector<std::string>;
// Problems compared by their texts alone.
using Texts = std::vector<std::string>;

// What morbelt writes for the example pair examples/PT4471.CRF/.CRT.
inline Lines example_lines() {
    return {
        ":100000000D0101230D20A517505432304B2D410016",
        ":10001000202603150014F81901030303398000009A",
        ":10002000378D346600000000FF4C9E69FFFEC2B0B1",
        ":1000300000000FA4FFFFFFB504D5A0D700053CD2F8",
        ":10004000FFFFC66E00000112FFF194D300012B25C3",
        ":10005000FFFFF6D70000002E00034739FFFFD52829",
        ":1000600000000183FFFFFFF9000000000000000016",
        ":100070000000000000000000000000000000000080",
        ":100080000000000000000000000000000203000368",
        ":100090003980000039E6666600011C71FFFC861E8F",
        ":1000A000000A5C4AFFFFF9550000000D0000000047",
        ":1000B0000000000000000000000000000000000040",
        ":1000C0000000000000000000000000000000000030",
        ":1000D0000000000000000000000000000000000020",
        ":1000E0000000000000000000000000000000000010",
        ":1000F000000000000000000000000000FF00003AC7",
        ":00000001FF",
    };
}

// Each line gets the ending, the last one included; no lines give an empty text.
inline std::string join(const Lines& lines, const std::string& line_end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + line_end;
    }
    return text;
}

// A record with its checksum, written independently of the reader under test.
inline std::string record(unsigned address, const std::vector<std::uint8_t>& data,
                          unsigned type = 0) {
    // The checksum covers the count, both address bytes, the type and the data. The count has two
    // digits and the address four, so data may hold at most 255 bytes and address must not exceed
    // 0xFFFF.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                  type);
    std::string line = text;
    for (const std::uint8_t byte : data) {
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
        sum += byte;
    }
    // The two's complement of the sum's low byte. A sum of 1, as in the end record, gives FF; the
    // outer mask turns 0x100 into 00 when the low byte is zero.
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// The 256 image bytes of example_lines(), in file order.
inline std::vector<std::uint8_t> example_bytes() {
    std::vector<std::uint8_t> bytes;
    for (const std::string& line : example_lines()) {
        // Characters 7 and 8 hold the record type; only data records carry image bytes, so the end
        // record is skipped.
        if (line.substr(7, 2) != "00") {
            continue;
        }
        // Data starts after the nine header characters, and the bound leaves out the two checksum
        // digits at the end.
        for (std::size_t i = 9; i + 2 < line.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        }
    }
    return bytes;
}

// Records of `length` bytes each (the last may be shorter) carrying bytes, in
// address order, then the end record.
inline Lines records_of(const std::vector<std::uint8_t>& bytes, std::size_t length) {
    Lines lines;
    // length must be above zero, or the loop would not advance. 256 bytes at length 100 give
    // records at 0, 100 and 200, the last with 56 bytes; no bytes give the end record alone.
    for (std::size_t at = 0; at < bytes.size(); at += length) {
        const std::size_t end = at + length < bytes.size() ? at + length : bytes.size();
        lines.push_back(record(static_cast<unsigned>(at),
                               std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at),
                                                         bytes.begin() + static_cast<long>(end))));
    }
    lines.push_back(":00000001FF");
    return lines;
}

} // namespace morbelt::verify_test
