// The JSON report of morbelt-verify, parsed with a JSON library written by
// others: it must be valid JSON for every input and say what the text report
// says.

#include <gtest/gtest.h>

#if MORBELT_HAVE_JSON_LIBRARY

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fingerprint/sha256.h"
#include "platform/utf8_text.h"
#include "support/examples.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "verify/image_fields.h"
#include "verify/verify_json.h"
#include "verify/verify_report.h"
#include "verify/verify_test_support.h"

namespace morbelt {
namespace {

using nlohmann::json;
using testing::example;
using testing::read_bytes;
using testing::run_program;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;
using verify_test::example_bytes;
using verify_test::example_lines;
using verify_test::join;
using verify_test::Lines;
using verify_test::record;

// Bytes that are no text at all, with every byte value among them.
std::string garbage() {
    // The split keeps the E of ELF from being read as a further digit of the hex escape. The
    // quote, the backslash and the control byte are characters that JSON text has to escape.
    std::string bytes = "\x7F"
                        "ELF\"\\\x01";
    // Counting down puts no byte from 80 up where it could be part of valid UTF-8: lead bytes are
    // followed by other lead bytes, and C0, the one with a continuation byte after it, is not a
    // legal lead. The zero byte is included, so the result must be passed on with its length.
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(255 - i);
    }
    // Ends in something shaped like the start of a data record, after bytes that already rule the
    // file out.
    return bytes + ":10000000\r\n";
}

// Every byte is printable ASCII or the line end: all else was escaped.
bool plain_ascii(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab, CR and DEL fail as well, since LF is the one control character let through. Empty
        // text passes.
        if (byte != '\n' && (byte < 0x20 || byte > 0x7E)) {
            return false;
        }
    }
    return true;
}

// Checks the text before it hands back the value. Parsing runs with exceptions off, so invalid
// text yields a discarded value and the two expectations above it have already printed the text at
// fault.
json parsed(const std::string& text) {
    EXPECT_TRUE(plain_ascii(text)) << text;
    EXPECT_TRUE(json::accept(text)) << text;
    return json::parse(text, nullptr, false);
}

// Builds the report in this process, without starting the program. The file argument is just the
// name to report and nothing is opened; the bytes come from text, with their size, so zero bytes
// in them count. No coefficient files are involved, so the report has no comparison in it.
json report_of(const std::string& file, const std::string& text) {
    VerifyReport report;
    report.file = file;
    check_hex_data(reinterpret_cast<const unsigned char*>(text.data()), text.size(), report);
    return parsed(format_json_report(report));
}

// The problems of a text report, as severity and text.
std::vector<std::pair<std::string, std::string>> text_problems(const std::string& output) {
    // Collects the lines in the order printed, so the result can be compared with the JSON arrays
    // element by element.
    std::vector<std::pair<std::string, std::string>> problems;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        for (const std::string severity : {"error", "warning"}) {
            // rfind with position 0 tests the start of the line alone. Lines of the accuracy
            // section begin with "accuracy error" or the like and are therefore not collected
            // here.
            if (line.rfind(severity + ": ", 0) == 0) {
                // Drops the severity, the colon and the space: "error: cannot open NONE.HEX" gives
                // the pair error and "cannot open NONE.HEX", the form in which JSON keeps the two
                // apart.
                problems.emplace_back(severity, line.substr(severity.size() + 2));
            }
        }
        start = end + 1;
    }
    return problems;
}

// The problems, then the reading notes, as the text report lists them.
std::vector<std::pair<std::string, std::string>> json_problems(const json& report) {
    std::vector<std::pair<std::string, std::string>> problems;
    for (const json& problem : report.at("problems")) {
        problems.emplace_back(problem.at("severity"), problem.at("message"));
    }
    // The value is null when the notes were switched off, and at() throws for a key that is
    // absent, so both conditions are tested before the loop.
    if (report.contains("input_notes") && report.at("input_notes").is_array()) {
        for (const json& note : report.at("input_notes")) {
            problems.emplace_back(note.at("severity"), note.at("message"));
        }
    }
    return problems;
}

// Text is read as UTF-8 where it is UTF-8, else as Windows-1252, and every
// character that is not printable ASCII is escaped.
TEST(VerifyJson, EscapesEveryCharacterThatIsNotPrintableAscii) {
    // All 256 byte values in rising order, the zero byte included.
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    const std::string text = json_string(all);
    EXPECT_TRUE(plain_ascii(text));
    EXPECT_EQ(json_string("a\"b\\c\n\xE9\x80"), "\"a\\\"b\\\\c\\u000A\\u00E9\\u20AC\"");
    // UTF-8 stays the characters it spells, beyond the first plane too.
    EXPECT_EQ(json_string("Pr\xC3\xBC"
                          "f \xF0\x9F\x98\x80"),
              "\"Pr\\u00FCf \\uD83D\\uDE00\"");
    // The way back: a JSON parser has to turn the escapes into the same characters that
    // text_as_utf8 gives for the raw bytes.
    const json value = parsed(text);
    // Fatal, because get<std::string>() throws on a value that is no string.
    ASSERT_TRUE(value.is_string());
    EXPECT_EQ(value.get<std::string>(), text_as_utf8(all));
}

TEST(VerifyJson, ReportsASoundFileWithItsImage) {
    const json report = report_of("PT4471.HEX", join(example_lines()));
    EXPECT_EQ(report.at("file"), "PT4471.HEX");
    EXPECT_EQ(report.at("status"), "verified");
    EXPECT_EQ(report.at("errors"), 0);
    EXPECT_EQ(report.at("warnings"), 0);
    EXPECT_EQ(report.at("problems"), json::array());
    EXPECT_EQ(
        report.at("records"),
        json({{"data", 16}, {"end_of_file_line", 17}, {"start_address_lines", json::array()}}));
    // Without NAME this key is absent, whereas accuracy, checked next, is present and null. A
    // reader of the report has to tell the two apart.
    EXPECT_FALSE(report.contains("matches"));
    EXPECT_EQ(report.at("accuracy"), json()); // no NAME, nothing to judge against
    const json& image = report.at("image");
    ASSERT_TRUE(image.is_object());
    // Object keys are unique, so two fields under one name would collapse into one entry and make
    // the size fall short.
    EXPECT_EQ(image.size(), image_fields().size());
    // Numbers, too, are given as strings, in the form the text dump prints them.
    EXPECT_EQ(image.at("Serial Number"), "0D20A517");
    EXPECT_EQ(image.at("Part Number"), "PT20K-A");
    EXPECT_EQ(image.at("PCal Scale Std"), "0.000244141");
    EXPECT_EQ(image.at("P Coeff PC[0]"), "-11755927");
    EXPECT_EQ(image.at("End of File"), "FF0000");
    EXPECT_EQ(image.at("Checksum"), "3A");
}

TEST(VerifyJson, GivesEachProblemItsSeverityAndPlace) {
    // One digit changed in PCal Scale Alt (record and image checksums no
    // longer fit), and a date of zero in a record of its own.
    Lines damaged = example_lines();
    damaged[2].replace(9, 4, "378E");
    const std::vector<std::uint8_t> bytes = example_bytes();
    // Copies the second record's 16 bytes, 0x10 to 0x1F; the date is the first four of them.
    std::vector<std::uint8_t> date_record(bytes.begin() + 0x10, bytes.begin() + 0x20);
    std::fill(date_record.begin(), date_record.begin() + 4, 0);
    damaged[1] = record(0x10, date_record);
    const json report = report_of("DAMAGED.HEX", join(damaged));
    EXPECT_EQ(report.at("status"), "failed");
    EXPECT_EQ(report.at("errors"), 3);
    EXPECT_EQ(report.at("warnings"), 1);
    const json null;
    // The order is part of what is checked. The expected image checksum follows from both changes:
    // the cleared date takes 5E from the byte sum and the altered digit adds 1, so the checksum
    // has to rise by 5D, from 3A to 97.
    const json expected = {
        {{"severity", "error"},
         {"line", 3},
         {"offset", null},
         {"field", null},
         {"message", "line 3: record checksum is B1, expected B0"}},
        {{"severity", "error"},
         {"line", null},
         {"offset", 0xFF},
         {"field", "Checksum"},
         {"message", "offset 0xFF (Checksum): image checksum is 3A, expected 97"}},
        {{"severity", "error"},
         {"line", null},
         {"offset", 0x20},
         {"field", "PCal Scale Alt"},
         {"message", "offset 0x20 (PCal Scale Alt): 37 8E 34 66, expected 37 8D 34 66"}},
        {{"severity", "warning"},
         {"line", null},
         {"offset", 0x10},
         {"field", "Calibration Date"},
         {"message", "offset 0x10 (Calibration Date): 00000000 is not a calendar date (all "
                     "digits zero: the date line's month was not recognised)"}},
    };
    EXPECT_EQ(report.at("problems"), expected);
    // Errors do not keep the image out of the report; its values are those the damaged file holds.
    EXPECT_EQ(report.at("image").at("Calibration Date"), "00000000");
}

TEST(VerifyJson, IsValidForGarbage) {
    // These 40 bytes include a quote, a backslash, a control byte and bytes of no valid UTF-8, so
    // the file name needs the same escaping as the contents.
    const std::string name = garbage().substr(0, 40);
    const json report = report_of(name, garbage());
    EXPECT_EQ(report.at("file").get<std::string>(), name_as_utf8(name));
    EXPECT_EQ(report.at("status"), "failed");
    EXPECT_EQ(report.at("errors"), 1);
    EXPECT_EQ(report.at("image"), json());
    // Fatal, since the next line indexes the first element.
    ASSERT_EQ(report.at("problems").size(), 1u);
    EXPECT_EQ(report.at("problems")[0].at("line"), 1);

    // A part number of any bytes, in an image that reads whole.
    std::vector<std::uint8_t> bytes = example_bytes();
    // Eight bytes, placed at offset 8 where the part number is. Among them are the two characters
    // JSON must escape, control bytes and bytes above 7F.
    const std::uint8_t part[] = {'"', '\\', 0x01, 0x7F, 0x80, 0xFF, '\n', 'Z'};
    std::copy(std::begin(part), std::end(part), bytes.begin() + 8);
    // The image checksum byte is not adjusted to the new part number, so the test looks at the
    // field's value and leaves the status alone.
    const json odd = report_of("ODD.HEX", join(verify_test::records_of(bytes, 16)));
    EXPECT_EQ(odd.at("image").at("Part Number").get<std::string>(),
              text_as_utf8(std::string(std::begin(part), std::end(part))));
}

// The file is named as given: a name in UTF-8 comes back as its characters.
TEST(VerifyJson, NamesTheFileAsGiven) {
    // Split after \xBC because the f that follows is a hex digit and would be taken into the
    // escape.
    const std::string name = "Pr\xC3\xBC"
                             "fstand-\xC3\xA9.HEX";
    EXPECT_EQ(report_of(name, join(example_lines())).at("file").get<std::string>(),
              name_as_utf8(name));
#ifndef _WIN32
    // Compares with the literal itself, so here the expected value does not depend on
    // name_as_utf8.
    EXPECT_EQ(report_of(name, join(example_lines())).at("file").get<std::string>(), name);
#endif
}

// The program's JSON and text reports of one file say the same.
TEST(VerifyJson, SaysWhatTheTextReportSays) {
    Lines damaged = example_lines();
    damaged[2].replace(9, 4, "378E");
    Lines with_start = example_lines();
    with_start.insert(with_start.end() - 1, record(0, {0x00, 0x00, 0x12, 0x34}, 3));
    std::string other_crf = example("PT4471.CRF");
    other_crf.replace(0, 6, "20A518");
    std::string other_crt = example("PT4471.CRT");
    other_crt.replace(0, 6, "20A518");
    std::string comma_crf = example("PT4471.CRF");
    std::string comma_crt = example("PT4471.CRT");
    // Both files get the commas. They then give the same shortened values and agree with each
    // other, so the pair can be read and the comparison ends in "false", not in the "null" of
    // files that cannot be read.
    for (std::string* text : {&comma_crf, &comma_crt}) {
        // The search may start from the front each time: a changed place reads "3,5" and no longer
        // matches, so the loop ends.
        for (std::size_t at = text->find("3.5"); at != std::string::npos; at = text->find("3.5")) {
            (*text)[at + 1] = ',';
        }
    }

    TempDir dir;
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT4471.CRT", example("PT4471.CRT"));
    write_bytes(dir / "OTHER.CRF", other_crf);
    write_bytes(dir / "OTHER.CRT", other_crt);
    write_bytes(dir / "COMMA.CRF", comma_crf);
    write_bytes(dir / "COMMA.CRT", comma_crt);
    write_bytes(dir / "PT4471.HEX", join(example_lines()));
    write_bytes(dir / "START.HEX", join(with_start));
    write_bytes(dir / "DAMAGED.HEX", join(damaged));
    const Lines good = example_lines();
    // Without its first 8 records the file lacks the bytes 00 to 7F, while its end-of-file record
    // is still there.
    write_bytes(dir / "HALF.HEX", join(Lines(good.begin() + 8, good.end())));
    write_bytes(dir / "GARBAGE.HEX", garbage());

    // The matches column has four outcomes: "true" and "false" after a comparison, "null" when
    // NAME was given but no comparison could be made, and a null pointer when NAME was not given
    // and the key must be absent.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* matches; // as JSON, when NAME is given
        bool image;
    } cases[] = {
        {{"PT4471.HEX", "PT4471"}, 0, "true", true},   // sound and matching
        {{"START.HEX"}, 0, nullptr, true},             // with a start address record
        {{"PT4471.HEX", "OTHER"}, 1, "false", true},   // another transducer's files
        {{"PT4471.HEX", "COMMA"}, 1, "false", true},   // decimal commas
        {{"PT4471.HEX", "MISSING"}, 1, "null", true},  // files that cannot be read
        {{"DAMAGED.HEX"}, 1, nullptr, true},           // one digit changed
        {{"HALF.HEX", "PT4471"}, 1, "null", false},    // half the image
        {{"GARBAGE.HEX", "PT4471"}, 1, "null", false}, // no text at all
        {{"NONE.HEX"}, 1, nullptr, false},             // no such file
    };
    for (const auto& c : cases) {
        std::vector<std::string> json_args = c.args;
        // Put in front of otherwise equal arguments, so the two runs differ in the format alone.
        json_args.insert(json_args.begin(), "--format=json");
        const RunResult text = run_program(MORBELT_VERIFY_EXE, c.args, dir.path);
        const RunResult run = run_program(MORBELT_VERIFY_EXE, json_args, dir.path);
        EXPECT_EQ(text.exit_status, c.status) << c.args[0];
        EXPECT_EQ(run.exit_status, c.status) << c.args[0];
        const json report = parsed(run.output);
        ASSERT_TRUE(report.is_object()) << run.output;
        EXPECT_EQ(report.at("file"), c.args[0]);
        EXPECT_EQ(report.at("status"), c.status == 0 ? "verified" : "failed");
        // The fingerprint of the file's bytes, in both reports; none without a file.
        if (std::filesystem::exists(dir / c.args[0])) {
            const std::string bytes = read_bytes(dir / c.args[0]);
            const std::string digest = sha256_hex(sha256_of(bytes.data(), bytes.size()));
            EXPECT_EQ(report.at("sha256"), digest) << c.args[0];
            EXPECT_NE(text.output.find("\nSHA-256: " + digest + "\n"), std::string::npos)
                << text.output;
        } else {
            EXPECT_TRUE(report.at("sha256").is_null()) << c.args[0];
            EXPECT_EQ(text.output.find("SHA-256"), std::string::npos) << text.output;
        }
        const auto problems = text_problems(text.output);
        // Same problems, same words, same order, with the reading notes after the file's own
        // problems in both reports.
        EXPECT_EQ(json_problems(report), problems) << c.args[0];
        int errors = 0;
        for (const auto& problem : problems) {
            // The comparison counts as 1 or 0. The errors number in JSON has to include the
            // reading notes that are errors, as the text list does.
            errors += problem.first == "error";
        }
        EXPECT_EQ(report.at("errors"), errors) << c.args[0];
        EXPECT_EQ(report.at("warnings"), static_cast<int>(problems.size()) - errors);
        EXPECT_EQ(report.at("image").is_object(), c.image) << c.args[0];
        if (c.matches == nullptr) {
            EXPECT_FALSE(report.contains("matches")) << c.args[0];
        } else {
            EXPECT_EQ(report.at("matches").dump(), c.matches) << c.args[0];
        }
        // Every value of the image is the value of its row in the text's dump.
        if (report.at("image").is_object()) {
            for (const auto& [name, value] : report.at("image").items()) {
                // JSON keys must differ, so the File Type words have names of their own there,
                // while their rows in the text all say File Type.
                const std::string row = name.rfind("File Type word ", 0) == 0 ? "File Type" : name;
                const std::string line = "\n" + row + " = " + value.get<std::string>() + "\n";
                EXPECT_NE(text.output.find(line), std::string::npos) << line;
            }
        }
    }
    // The reading notes with their places; null when they were not made.
    const json comma = parsed(
        run_program(MORBELT_VERIFY_EXE, {"--format=json", "PT4471.HEX", "COMMA"}, dir.path).output);
    // Enforcing is the mode in force when no --inputs option is given.
    EXPECT_EQ(comma.at("inputs"), "enforce");
    ASSERT_EQ(comma.at("input_notes").size(), 4u);
    EXPECT_EQ(comma.at("input_notes")[2],
              json({{"severity", "error"},
                    {"code", "text_after_number"},
                    {"file", "CRT"},
                    {"line", 6},
                    {"message", "CRT line 6: read as 3 from '3,555555555556e-05'; "
                                "',555555555556e-05' is ignored (a decimal comma?)"}}));
    const json off =
        parsed(run_program(MORBELT_VERIFY_EXE,
                           {"--format=json", "--inputs=off", "PT4471.HEX", "COMMA"}, dir.path)
                   .output);
    EXPECT_EQ(off.at("inputs"), "off");
    EXPECT_EQ(off.at("input_notes"), json());
    // The fields that differ still count; the four notes are not made.
    EXPECT_EQ(off.at("errors"), comma.at("errors").get<int>() - 4);
    const json start =
        parsed(run_program(MORBELT_VERIFY_EXE, {"--format=json", "START.HEX"}, dir.path).output);
    // The number is the record's line in the file, 16 data records and then this one.
    EXPECT_EQ(start.at("records").at("start_address_lines"), json::array({17}));
}

// Returns the names as a set, so a comparison fails for a key too many as well as for one missing.
std::set<std::string> keys(const json& object) {
    std::set<std::string> names;
    for (const auto& [name, value] : object.items()) {
        names.insert(name);
    }
    return names;
}

// The accuracy object holds the rule's figures under the names programs rely
// on, and says what the text report's accuracy section says.
TEST(VerifyJson, GivesTheAccuracyOfTheImageUnderStableNames) {
    TempDir dir;
    // Writes an edited example pair under a name and lets morbelt make the HEX file from it. The
    // lambda returns nothing, as a fatal assertion requires; such a failure leaves the lambda but
    // not the test.
    const auto unit = [&](const std::string& name, const std::vector<testing::LineEdit>& crf,
                          const std::vector<testing::LineEdit>& crt) {
        write_bytes(dir / (name + ".CRF"), testing::edited_example("PT4471.CRF", crf));
        write_bytes(dir / (name + ".CRT"), testing::edited_example("PT4471.CRT", crt));
        ASSERT_EQ(run_program(MORBELT_EXE, {name}, dir.path).exit_status, 0);
    };
    unit("PT4471", {}, {});
    // The edits are chosen by their effect: SAT ends in a saturated coefficient and FLAT in a
    // missing full scale, as the codes below show. morbelt itself converts both with status 0.
    unit("SAT", {{27, "30"}}, {});
    unit("FLAT", {{32, "20000"}}, {{20, "20000"}});
    // Runs the command with JSON output and checks the exit status on the way. It returns a value,
    // so the check cannot be a fatal one.
    const auto run = [&](const std::vector<std::string>& args, int status) {
        std::vector<std::string> json_args = args;
        json_args.insert(json_args.begin(), "--format=json");
        const RunResult result = run_program(MORBELT_VERIFY_EXE, json_args, dir.path);
        EXPECT_EQ(result.exit_status, status) << result.output;
        return parsed(result.output);
    };

    // From here on the name means this report and hides the function that reads example files.
    const json example = run({"PT4471.HEX", "PT4471"}, 0);
    // A reference into the report above, which has to stay alive as long as it is used. Where the
    // result of run() is not kept, the accuracy value is copied instead.
    const json& a = example.at("accuracy");
    EXPECT_EQ(keys(a), (std::set<std::string>{"verdict", "pressure_error", "temperature_error",
                                              "tolerance", "grid", "problems"}));
    EXPECT_EQ(keys(a.at("pressure_error")),
              (std::set<std::string>{"max", "max_percent_fs", "temperature", "pressure", "bound",
                                     "bound_percent_fs"}));
    EXPECT_EQ(keys(a.at("temperature_error")),
              (std::set<std::string>{"max", "temperature", "bound"}));
    EXPECT_EQ(a.at("verdict"), "pass");
    // The margins follow the digits shown in the text report: 0.00021 has two, so half a unit of
    // the second is allowed. The places, such as 5.375 and 20000, are compared exactly, as binary
    // floating point can hold them.
    EXPECT_NEAR(a.at("pressure_error").at("max").get<double>(), 2.1e-4, 0.05e-4);
    EXPECT_NEAR(a.at("pressure_error").at("max_percent_fs").get<double>(), 1.05e-6, 0.005e-6);
    EXPECT_EQ(a.at("pressure_error").at("temperature"), 5.375);
    EXPECT_EQ(a.at("pressure_error").at("pressure"), 20000);
    EXPECT_NEAR(a.at("pressure_error").at("bound_percent_fs").get<double>(), 1.42e-5, 0.01e-5);
    EXPECT_NEAR(a.at("temperature_error").at("max").get<double>(), 1.85e-4, 0.005e-4);
    EXPECT_EQ(a.at("temperature_error").at("temperature"), 125);
    EXPECT_EQ(a.at("tolerance"), json({{"pressure_percent_fs", 0.01}, {"temperature", 0.01}}));
    // Points along one axis; the text report spells it out as 41 temperatures by 41 pressures.
    EXPECT_EQ(a.at("grid"), 41);
    EXPECT_EQ(a.at("problems"), json::array());

    // An accuracy error fails the file; the file's own counts stay its own.
    const json saturated = run({"SAT.HEX", "SAT"}, 1);
    EXPECT_EQ(saturated.at("status"), "failed");
    // The image matches its source files and has no error of its own, yet the status is failed.
    // Accuracy problems are kept in their own list and do not enter this count.
    EXPECT_EQ(saturated.at("errors"), 0);
    EXPECT_EQ(saturated.at("matches"), true);
    const json& problems = saturated.at("accuracy").at("problems");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].at("severity"), "error");
    EXPECT_EQ(problems[0].at("code"), "saturated_coefficient");
    EXPECT_EQ(problems[1].at("code"), "pressure_error");
    const std::string text = run_program(MORBELT_VERIFY_EXE, {"SAT.HEX", "SAT"}, dir.path).output;
    for (const json& problem : problems) {
        // In the text these lines carry severity and code after the word accuracy, for example
        // "accuracy error saturated_coefficient: " and then the message.
        const std::string line = "\naccuracy " + problem.at("severity").get<std::string>() + " " +
                                 problem.at("code").get<std::string>() + ": " +
                                 problem.at("message").get<std::string>() + "\n";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Report mode changes the status and the exit status but not the judgement: the verdict is
    // still "error".
    EXPECT_EQ(run({"--accuracy", "report", "SAT.HEX", "SAT"}, 0).at("status"), "verified");
    EXPECT_EQ(run({"--accuracy", "report", "SAT.HEX", "SAT"}, 0).at("accuracy").at("verdict"),
              "error");
    EXPECT_EQ(run({"--accuracy=off", "SAT.HEX", "SAT"}, 0).at("accuracy"), json());
    // Null here as with accuracy switched off, because coefficient files that cannot be read leave
    // nothing to judge against.
    EXPECT_EQ(run({"PT4471.HEX", "MISSING"}, 1).at("accuracy"), json());

    // No full scale: no figure, each one null.
    const json flat = run({"FLAT.HEX", "FLAT"}, 1).at("accuracy");
    EXPECT_EQ(flat.at("verdict"), "error");
    // The names inside both objects stay and their values turn null, so a program can look them up
    // without first asking for the verdict.
    for (const char* figure : {"pressure_error", "temperature_error"}) {
        for (const auto& [name, value] : flat.at(figure).items()) {
            EXPECT_TRUE(value.is_null()) << figure << "." << name;
        }
    }
    EXPECT_EQ(flat.at("problems")[0].at("code"), "no_full_scale");

    // One tolerance is passed as a separate argument and the other after "=". The report must
    // repeat the values that were used, not the defaults of 0.01.
    const json tolerant =
        run({"--tolerance-p", "0.5", "--tolerance-t=2", "PT4471.HEX", "PT4471"}, 0);
    EXPECT_EQ(tolerant.at("accuracy").at("tolerance"),
              json({{"pressure_percent_fs", 0.5}, {"temperature", 2}}));
}

} // namespace
} // namespace morbelt

#else

#include "support/tools.h"

// Stands in for the tests above when the build has no JSON library, under the same suite name, so
// that their absence shows up in the test run.
TEST(VerifyJson, NeedsAJsonLibrary) {
    // The condition is a plain false because the choice was made when the build was configured,
    // and nothing is left to look for at run time.
    MORBELT_NEED_TOOL(false, "nlohmann/json.hpp (package nlohmann-json3-dev), when the build "
                             "was configured");
}

#endif
