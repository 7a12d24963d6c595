/*
 * Answers what a given line of a coefficient file holds, from one constant table per format.
 * format_lines gives the number of lines and line_meaning looks one up, so a caller can walk from
 * 1 to that count. Both treat a value other than crf as the CRT format.
 */
#include "reading_notes/line_layout.h"

#include "analog/read_crf.h"
#include "analog/read_crt.h"

namespace morbelt {

namespace {

using enum LineKind;

// The readers' formats, line by line; the notes' tests check each entry
// against what the readers do with the line.
constexpr LineMeaning CRF_LAYOUT[CRF_LINES] = {
    {serial, 0},                                            // 1
    {ignored, 0}, {ignored, 0}, {ignored, 0}, {ignored, 0}, // 2 to 5
    {real, 0},    {real, 0},                                // 6, 7
    {ignored, 0}, {ignored, 0},                             // 8, 9
    {real, 6},    {real, 0},                                // 10, 11
    {real, 0},    {real, 0},    {real, 0},    {real, 0},    // 12 to 15
    {real, 0},    {real, 0},    {real, 0},    {real, 0},    // 16 to 19
    {real, 0},    {real, 0},    {real, 0},    {real, 0},    // 20 to 23
    {real, 0},    {real, 0},    {real, 0},    {real, 0},    // 24 to 27
    {real, 0},                                              // 28
    {zero, 0},                                              // 29
    {integer, 0}, {integer, 0}, {integer, 0}, {integer, 0}, // 30 to 33
    {date, 0},                                              // 34
    {type, 0},                                              // 35
};

constexpr LineMeaning CRT_LAYOUT[CRT_LINES] = {
    {serial, 1},                                                // 1
    {ignored, 0},  {ignored, 0},  {ignored, 0},  {ignored, 0},  // 2 to 5
    {real, 6},     {real, 7},                                   // 6, 7
    {ignored, 0},  {ignored, 0},                                // 8, 9
    {real, 6},     {real, 11},                                  // 10, 11
    {real, 0},     {real, 0},     {real, 0},     {real, 0},     // 12 to 15
    {real, 0},                                                  // 16
    {zero, 0},                                                  // 17
    {integer, 30}, {integer, 31}, {integer, 32}, {integer, 33}, // 18 to 21
    {date, 34},                                                 // 22
    {type, 35},                                                 // 23
};

} // namespace

int format_lines(CoefficientFile file) {
    return file == CoefficientFile::crf ? CRF_LINES : CRT_LINES;
}

LineMeaning line_meaning(CoefficientFile file, int line) {
    return file == CoefficientFile::crf ? CRF_LAYOUT[line - 1] : CRT_LAYOUT[line - 1];
}

} // namespace morbelt
