#pragma once

// The rows of a lot report's unit table, read back from the report as
// written or from a browser's DOM of it: each cell's text, its markup taken
// out and its character references read.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/utf8_text.h"

namespace morbelt::testing {

struct ReportRow {
    std::string css_class;          // of the unit's row: "unit good", "unit failed", ...
    std::vector<std::string> cells; // mark, unit, status, ..., message
    std::vector<std::string> files; // the row below: -, HEX file, serial field, SHA-256
};

// What the unit table's cell shows for a manifest field, by its meaning: the
// serial number as the CRF writes it (0D20A517 -> 20A517) and the calibration
// date as people read it (20260315 -> 15 Mar 2026); every other field as it is.
inline std::string shown_as(const std::string& column, const std::string& field) {
    if (column == "serial_number" && field.size() == 8) {
        return field.substr(2);
    }
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (column == "calibration_date" && field.size() == 8 &&
        field.find_first_not_of("0123456789") == std::string::npos) {
        const int month = std::stoi(field.substr(4, 2));
        if (month >= 1 && month <= 12) {
            return std::to_string(std::stoi(field.substr(6, 2))) + " " + months[month - 1] + " " +
                   field.substr(0, 4);
        }
    }
    return field;
}

// The text of markup: tags dropped, references read. A reference this does
// not know stays as it is, so that a test sees it.
inline std::string markup_text(const std::string& markup) {
    std::string text;
    for (std::size_t i = 0; i < markup.size();) {
        if (markup[i] == '<') {
            const std::size_t end = markup.find('>', i);
            i = end == std::string::npos ? markup.size() : end + 1;
            continue;
        }
        if (markup[i] == '&') {
            const std::size_t end = markup.find(';', i);
            const std::string name =
                end == std::string::npos ? std::string() : markup.substr(i + 1, end - i - 1);
            const char* plain = name == "amp"    ? "&"
                                : name == "lt"   ? "<"
                                : name == "gt"   ? ">"
                                : name == "quot" ? "\""
                                : name == "apos" ? "'"
                                                 : nullptr;
            if (plain != nullptr) {
                text += plain;
                i = end + 1;
                continue;
            }
            if (name == "nbsp") {
                append_utf8(text, 0xA0);
                i = end + 1;
                continue;
            }
            if (name.size() > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                append_utf8(text, static_cast<char32_t>(std::stoul(name.substr(hex ? 2 : 1),
                                                                   nullptr, hex ? 16 : 10)));
                i = end + 1;
                continue;
            }
        }
        text += markup[i++];
    }
    return text;
}

// The cells of one <tr>...</tr>, from its first <td.
inline std::vector<std::string> row_cells(const std::string& row) {
    std::vector<std::string> cells;
    for (std::size_t at = row.find("<td"); at != std::string::npos; at = row.find("<td", at)) {
        const std::size_t open_end = row.find('>', at);
        const std::size_t close = row.find("</td>", open_end);
        if (open_end == std::string::npos || close == std::string::npos) {
            break;
        }
        cells.push_back(markup_text(row.substr(open_end + 1, close - open_end - 1)));
        at = close;
    }
    return cells;
}

// The unit rows of the report's table, in order.
inline std::vector<ReportRow> report_rows(const std::string& html) {
    std::vector<ReportRow> rows;
    const std::size_t table = html.find("id=\"unit-table\"");
    const std::size_t table_end = html.find("</table>", table);
    if (table == std::string::npos || table_end == std::string::npos) {
        return rows;
    }
    const std::string body = html.substr(table, table_end - table);
    for (std::size_t at = body.find("<tr"); at != std::string::npos; at = body.find("<tr", at)) {
        const std::size_t open_end = body.find('>', at);
        const std::size_t close = body.find("</tr>", open_end);
        if (open_end == std::string::npos || close == std::string::npos) {
            break;
        }
        const std::string open = body.substr(at, open_end - at);
        const std::string content = body.substr(open_end + 1, close - open_end - 1);
        const std::size_t class_at = open.find("class=\"");
        const std::string css_class =
            class_at == std::string::npos
                ? std::string()
                : open.substr(class_at + 7, open.find('"', class_at + 7) - class_at - 7);
        if (css_class.rfind("unit", 0) == 0) {
            rows.push_back({css_class, row_cells(content), {}});
        } else if (css_class == "files" && !rows.empty()) {
            rows.back().files = row_cells(content);
        }
        at = close;
    }
    return rows;
}

} // namespace morbelt::testing
