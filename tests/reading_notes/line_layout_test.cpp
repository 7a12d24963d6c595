#include "reading_notes/line_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reading_notes/notes_test_support.h"

namespace morbelt {
namespace {

using notes_test::example_lines;
using notes_test::join;
using notes_test::Lines;
using notes_test::with;

// What the readers make of one line of the example changed to text, to
// another number, and to another text line: whether the read fails at that
// line, and whether the record changes.
struct Effect {
    bool fails = false;
    bool stores = false;
};

bool same_record(const AnalogCoeffs& a, const AnalogCoeffs& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A CRF line changed and the CRF read alone, or a CRT line changed and read
// after the example's CRF.
Effect effect(CoefficientFile file, int line, const std::string& text) {
    const Lines crf = example_lines("PT4471.CRF");
    const Lines crt = example_lines("PT4471.CRT");
    const auto read = [](AnalogCoeffs& record, const std::string& crf_bytes,
                         const std::string* crt_bytes) {
        TextIn in;
        text_open_memory(in, crf_bytes.data(), crf_bytes.size());
        const ReadStatus status = read_crf_lines(in, record);
        if (status != READ_OK || crt_bytes == nullptr) {
            return status;
        }
        text_open_memory(in, crt_bytes->data(), crt_bytes->size());
        return read_crt_lines(in, record);
    };
    const bool in_crf = file == CoefficientFile::crf;
    const std::string crt_text = join(in_crf ? crt : with(crt, line, text));
    AnalogCoeffs original{};
    AnalogCoeffs changed{};
    const std::string example_crt = join(crt);
    EXPECT_EQ(read(original, join(crf), in_crf ? nullptr : &example_crt), READ_OK);
    // A CRF line that a later CRF line repeats changes with it.
    Lines changed_crf = crf;
    if (in_crf) {
        for (int other = 1; other <= CRF_LINES; ++other) {
            if (other == line || line_meaning(CoefficientFile::crf, other).partner == line) {
                changed_crf = with(changed_crf, other, text);
            }
        }
    }
    const ReadStatus status = read(changed, join(changed_crf), in_crf ? nullptr : &crt_text);
    Effect result;
    result.fails = status != READ_OK;
    if (result.fails) {
        EXPECT_EQ(status, line) << file_label(file) << " line " << line;
    }
    result.stores = !result.fails && !same_record(original, changed);
    return result;
}

// Another value of a line's kind, which changes what the line gives.
std::string other_value(LineKind kind) {
    switch (kind) {
    case LineKind::serial:
        return "20A518";
    case LineKind::date:
        return "16 Mar 2026";
    case LineKind::type:
        return "PT20K-B";
    default:
        return "7";
    }
}

// Every line's kind and partner are what the readers do with the line.
TEST(LineLayout, DescribesWhatTheReadersDoWithEachLine) {
    for (const CoefficientFile file : {CoefficientFile::crf, CoefficientFile::crt}) {
        for (int line = 1; line <= format_lines(file); ++line) {
            const LineMeaning meaning = line_meaning(file, line);
            const bool compared = meaning.partner != 0;
            const std::string place =
                std::string(file_label(file)) + " line " + std::to_string(line);
            // Another value fails a compared line and is stored from any
            // other; a zero line fails on anything but 0; an ignored line is
            // never read.
            const Effect changed = effect(file, line, other_value(meaning.kind));
            switch (meaning.kind) {
            case LineKind::ignored:
                EXPECT_FALSE(changed.fails || changed.stores) << place;
                break;
            case LineKind::zero:
                EXPECT_TRUE(changed.fails) << place;
                EXPECT_FALSE(effect(file, line, "0.9").fails) << place;
                break;
            default:
                EXPECT_EQ(changed.fails, compared) << place;
                EXPECT_EQ(changed.stores, !compared) << place;
            }
        }
    }
    // Each compared CRT line fails when only its partner in the CRF changes.
    for (int line = 1; line <= format_lines(CoefficientFile::crt); ++line) {
        const LineMeaning meaning = line_meaning(CoefficientFile::crt, line);
        if (meaning.partner == 0) {
            continue;
        }
        const Lines crf =
            with(example_lines("PT4471.CRF"), meaning.partner, other_value(meaning.kind));
        const notes_test::PairRead read =
            notes_test::read_pair(join(crf), join(example_lines("PT4471.CRT")));
        if (meaning.partner == 6) {
            // CRF line 10 repeats line 6, so the CRF itself fails first.
            EXPECT_EQ(read.file, CoefficientFile::crf);
            EXPECT_EQ(read.status, 10);
        } else {
            EXPECT_EQ(read.file, CoefficientFile::crt) << "CRT line " << line;
            EXPECT_EQ(read.status, line) << "CRT line " << line;
        }
    }
    // And CRF line 10 repeats line 6.
    EXPECT_EQ(line_meaning(CoefficientFile::crf, 10).partner, 6);
}

} // namespace
} // namespace morbelt
