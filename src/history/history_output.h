#pragma once

#include <string>
#include <vector>

#include "register/register.h"

namespace morbelt {

enum class HistoryFormat { text, json, csv };

// A field of a record as the outputs show it: its member name, its value as
// text, and whether that text is a JSON number or literal (true, null) rather
// than a string. Absent values are "null" in JSON and empty in text and CSV.
struct HistoryField {
    std::string name;
    std::string value;
    bool present = true;
    bool literal = false;
    std::string shown; // in text, where it differs from value: a real to 6 digits, a file's size
};

// The fields of a unit record, in the order shown; full adds the record's
// original data (the CRF and CRT bytes, the image in hexadecimal), its reading
// notes and its options.
std::vector<HistoryField> unit_fields(const UnitRecord& unit, bool full);
std::vector<HistoryField> run_fields(const RunSummary& run);

// The records as a whole output: text (a line a record; with full, a block of
// "name: value" lines), a JSON array of objects, or CSV with a header row.
std::string format_units(const std::vector<UnitRecord>& units, HistoryFormat format, bool full);
std::string format_runs(const std::vector<RunSummary>& runs, HistoryFormat format);

// A unit's standing in text: "current image", "superseded by record 57", "same
// image as record 41", or "" for a record that made no image.
std::string standing(const UnitRecord& unit);

} // namespace morbelt
