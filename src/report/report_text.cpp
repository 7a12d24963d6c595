/*
 * Small text helpers for the report, each returning a new string and keeping no state. They turn
 * counts and packed fields into words or digits, shorten messages and quote text for CSS. None of
 * them escapes for HTML.
 */
#include "report/report_text.h"

#include <cstdio>

#include "digital/cal_date.h"

namespace morbelt {

std::string count_of(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string and_others(std::size_t count) {
    return "and " + count_of(count, "other");
}

std::string date_text(std::uint32_t packed) {
    const CalDate date = decode_cal_date(packed);
    if (date.valid) {
        return date.text;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08lX", static_cast<unsigned long>(packed));
    return digits;
}

std::string serial_text(std::uint32_t field) {
    char digits[16];
    // The mask drops the top byte: 0x4120A517 gives "20A517", and 0x12 gives "000012".
    std::snprintf(digits, sizeof digits, "%06lX", static_cast<unsigned long>(field & 0xFFFFFFu));
    return digits;
}

std::string first_clause(const std::string& utf8, std::size_t most) {
    // A "; " inside parentheses belongs to the clause it explains.
    std::size_t end = 0;
    int depth = 0;
    for (; end < utf8.size(); ++end) {
        // A closing parenthesis without an opening one leaves the depth at 0, so it cannot hide a
        // later "; ".
        depth += utf8[end] == '(' ? 1 : utf8[end] == ')' && depth > 0 ? -1 : 0;
        if (depth == 0 && utf8.compare(end, 2, "; ") == 0) {
            break;
        }
    }
    std::string clause = utf8.substr(0, end);
    if (clause.size() <= most) {
        return clause;
    }
    // The clause is longer than most here, so clause[cut] exists. The ellipsis adds three bytes
    // beyond most.
    std::size_t cut = most;
    // Back to the first byte of a character.
    while (cut > 0 && (static_cast<unsigned char>(clause[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    clause.resize(cut);
    return clause + "\xE2\x80\xA6";
}

std::string css_string(const std::string& utf8) {
    std::string quoted = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters whole. A quote becomes a
        // backslash, 22 and a space.
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' ||
            c == '&' || c == '\'') {
            char escape[8];
            // The space ends the escape, so a hexadecimal digit after it stays text.
            std::snprintf(escape, sizeof escape, "\\%X ", static_cast<unsigned>(byte));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace morbelt
