#pragma once

// A strict reader of CSV as RFC 4180 has it, for checking manifests.

#include <optional>
#include <string>
#include <vector>

namespace morbelt::testing {

using CsvRows = std::vector<std::vector<std::string>>;

// The rows of text, or nothing when it is not well-formed: every record ends
// in CR LF, a quoted field holds its quotes doubled, and a field that is not
// quoted holds no quote, CR or LF.
inline std::optional<CsvRows> parse_csv(const std::string& text) {
    CsvRows rows;
    std::vector<std::string> row;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    return std::nullopt; // unterminated quote
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                if (text[i] == '"' || text[i] == '\n') {
                    return std::nullopt;
                }
                field += text[i++];
            }
        }
        row.push_back(field);
        field.clear();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "\r\n") != 0) {
            return std::nullopt; // a record must end in CR LF
        }
        i += 2;
        rows.push_back(row);
        row.clear();
    }
    return rows;
}

} // namespace morbelt::testing
