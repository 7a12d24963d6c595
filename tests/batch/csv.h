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

// The column of a manifest named name in its header row, or -1.
inline int column_of(const CsvRows& rows, const std::string& name) {
    if (rows.empty()) {
        return -1;
    }
    for (std::size_t i = 0; i < rows.front().size(); ++i) {
        if (rows.front()[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The field of row (from 1) in the column named name; "<no column>" where the
// header has no such column.
inline std::string field_of(const CsvRows& rows, std::size_t row, const std::string& name) {
    const int column = column_of(rows, name);
    if (column < 0 || row >= rows.size() || rows[row].size() <= static_cast<std::size_t>(column)) {
        return "<no column " + name + ">";
    }
    return rows[row][static_cast<std::size_t>(column)];
}

} // namespace morbelt::testing
