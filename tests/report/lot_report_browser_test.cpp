// The lot report of a small lot, rendered by a real browser (headless
// Chromium): to PDF on Letter and A4, to PNG, and as the DOM it builds,
// whose table must say what the lot's manifest says; and the printed pages
// of a larger lot, read back with pdftotext.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "batch/csv.h"
#include "platform/clock_text.h"
#include "report/lot_report.h"
#include "report_rows.h"
#include "support/examples.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

#ifdef _WIN32
TEST(LotReportInABrowser, RendersAndReadsBackAsTheManifest) {
    GTEST_SKIP() << "the browser is a program of the build host; a Windows build cannot start it";
}
#else

using testing::edited_example;
using testing::example;
using testing::read_bytes;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;

// The browser: MORBELT_CHROMIUM where it is set (a browser installed
// elsewhere), else the one the build found.
std::string chromium() {
    const char* setting = std::getenv("MORBELT_CHROMIUM");
    return setting != nullptr && setting[0] != '\0' ? setting : MORBELT_CHROMIUM_PROGRAM;
}

// A headless browser that stays off the network and out of the user's
// profile. Its sandbox cannot start as root, the only case it is left off.
RunResult browse(const TempDir& dir, std::vector<std::string> args) {
    std::vector<std::string> all = {"--headless",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--hide-scrollbars",
                                    "--user-data-dir=" + (dir / "profile")};
    if (geteuid() == 0) {
        all.push_back("--no-sandbox");
    }
    all.insert(all.end(), args.begin(), args.end());
    return testing::run_program(chromium(), all, dir.path, "", true);
}

std::string file_url(const TempDir& dir, const char* name) {
    return "file://" + (dir / name);
}

// A lot of every kind the report tells apart: a good unit, an inaccurate
// one, one that fails, one that is skipped, and one whose serial number and
// part number hold markup.
void make_lot(const TempDir& dir) {
    write_bytes(dir / "GOOD.CRF", example("PT4471.CRF"));
    write_bytes(dir / "GOOD.CRT", example("PT4471.CRT"));
    write_bytes(dir / "BAD.CRF", edited_example("PT4471.CRF", {{27, "30"}}));
    write_bytes(dir / "BAD.CRT", example("PT4471.CRT"));
    write_bytes(dir / "LOST.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT9.v2.CRF", example("PT4471.CRF"));
    write_bytes(dir / "PT9.v2.CRT", example("PT4471.CRT"));
    write_bytes(dir / "ODD.CRF",
                edited_example("PT4471.CRF", {{1, "<script>&\"1"}, {35, "P<&\"X absolute"}}));
    write_bytes(dir / "ODD.CRT",
                edited_example("PT4471.CRT", {{1, "<script>&\"1"}, {23, "P<&\"X"}}));
}

struct Image {
    int width = 0;
    int height = 0;
    std::string pixels; // RGB, a byte each
};

// A binary PPM (P6, maxval 255), as pngtopnm writes it.
Image read_ppm(const std::string& bytes) {
    Image image;
    std::size_t at = 0;
    std::vector<int> numbers;
    if (bytes.rfind("P6", 0) != 0) {
        return image;
    }
    at = 2;
    while (numbers.size() < 3 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])) != 0) {
            ++at;
        }
        std::size_t end = at;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])) != 0) {
            ++end;
        }
        numbers.push_back(std::stoi(bytes.substr(at, end - at)));
        at = end;
    }
    ++at; // the one white space before the pixels
    if (numbers.size() == 3 && numbers[2] == 255) {
        image.width = numbers[0];
        image.height = numbers[1];
        image.pixels = bytes.substr(at);
    }
    return image;
}

int page_count(const std::string& pdf) {
    int pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1)) {
        pages += pdf[at + 11] != 's' ? 1 : 0; // not /Pages, the tree
    }
    return pages;
}

TEST(LotReportInABrowser, RendersAndReadsBackAsTheManifest) {
    MORBELT_NEED_TOOL(testing::program_found(chromium()), "chromium (package chromium)");
    MORBELT_NEED_TOOL(testing::program_found(MORBELT_PNGTOPNM), "pngtopnm (package netpbm)");
    TempDir dir;
    make_lot(dir);
    const RunResult batch = testing::run_program(
        MORBELT_BATCH_EXE, {"--lot", "L7", "--manifest", "lot.csv", "--report", "lot.html", "."},
        dir.path);
    ASSERT_EQ(batch.exit_status, 1) << batch.output;
    const auto manifest = testing::parse_csv(read_bytes(dir / "lot.csv"));
    ASSERT_TRUE(manifest.has_value());
    ASSERT_EQ(manifest->size(), 6u) << batch.output; // the header and five units

    // The DOM the browser builds: its table says what the manifest says,
    // field by field, and the markup in the files came through as text.
    const RunResult dom = browse(dir, {"--dump-dom", file_url(dir, "lot.html")});
    ASSERT_EQ(dom.exit_status, 0) << dom.errors;
    EXPECT_EQ(dom.output.find("<script"), std::string::npos);
    const std::vector<testing::ReportRow> rows = testing::report_rows(dom.output);
    ASSERT_EQ(rows.size(), manifest->size() - 1) << dom.output;
    const std::vector<std::string>& header = (*manifest)[0];
    const auto column = [&header](const char* name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    const char* const shown[] = {"unit",
                                 "status",
                                 "serial_number",
                                 "part_number",
                                 "calibration_date",
                                 "checksum",
                                 "accuracy",
                                 "pressure_error_percent_fs",
                                 "temperature_error",
                                 "message"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& row = (*manifest)[i + 1];
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(rows[i].cells.size(), 1 + std::size(shown));
        for (std::size_t c = 0; c < std::size(shown); ++c) {
            EXPECT_EQ(rows[i].cells[c + 1], testing::shown_as(shown[c], row[column(shown[c])]))
                << shown[c];
        }
        ASSERT_EQ(rows[i].files.size(), 4u);
        const std::string& hex = row[column("hex_file")];
        EXPECT_NE(rows[i].files[1].find(hex.empty() ? "no HEX file" : hex), std::string::npos)
            << rows[i].files[1];
        const std::string& serial = row[column("serial_number")];
        EXPECT_EQ(rows[i].files[2], serial.empty() ? "" : "serial field " + serial);
        const std::string& sha = row[column("hex_sha256")];
        EXPECT_EQ(rows[i].files[3], sha.empty() ? "" : "SHA-256 " + sha);
    }
    const auto odd = std::find_if(rows.begin(), rows.end(), [](const testing::ReportRow& r) {
        return r.cells[1] == "./ODD";
    });
    ASSERT_NE(odd, rows.end());
    EXPECT_EQ(odd->cells[4], "P<&\"X");
    EXPECT_NE(odd->cells[10].find("'<script>&\"1'"), std::string::npos) << odd->cells[10];

    // A picture with the page on it, the failed rows in their colour.
    const RunResult shot =
        browse(dir, {"--window-size=1200,1600", "--screenshot=" + (dir / "lot.png"),
                     file_url(dir, "lot.html")});
    ASSERT_EQ(shot.exit_status, 0) << shot.errors;
    const RunResult converted = testing::run_program(MORBELT_PNGTOPNM, {"lot.png"}, dir.path);
    ASSERT_EQ(converted.exit_status, 0);
    const Image image = read_ppm(converted.output);
    ASSERT_EQ(image.width, 1200);
    ASSERT_EQ(image.height, 1600);
    std::size_t ink = 0;
    std::size_t failed_tint = 0;
    for (std::size_t p = 0; p + 2 < image.pixels.size(); p += 3) {
        const auto r = static_cast<unsigned char>(image.pixels[p]);
        const auto g = static_cast<unsigned char>(image.pixels[p + 1]);
        const auto b = static_cast<unsigned char>(image.pixels[p + 2]);
        ink += r < 240 || g < 240 || b < 240 ? 1 : 0;
        failed_tint +=
            std::abs(r - 0xFD) <= 3 && std::abs(g - 0xE0) <= 3 && std::abs(b - 0xDD) <= 3;
    }
    const std::size_t pixels = image.pixels.size() / 3;
    EXPECT_GT(ink, pixels / 50) << "the page is all but blank";
    EXPECT_GT(failed_tint, 2000u) << "no failed row in its colour";

    // On paper: across a sheet of Letter (the browser's default) and of A4,
    // as a printer holding A4 would ask for it.
    const RunResult letter =
        browse(dir, {"--no-pdf-header-footer", "--print-to-pdf=" + (dir / "letter.pdf"),
                     file_url(dir, "lot.html")});
    ASSERT_EQ(letter.exit_status, 0) << letter.errors;
    const std::string letter_pdf = read_bytes(dir / "letter.pdf");
    EXPECT_EQ(letter_pdf.rfind("%PDF-", 0), 0u);
    EXPECT_GE(page_count(letter_pdf), 1);
    EXPECT_NE(letter_pdf.find("/MediaBox [0 0 792 612]"), std::string::npos);
    std::string a4 = read_bytes(dir / "lot.html");
    a4.insert(a4.find("</head>"), "<style>@page { size: A4 landscape; }</style>");
    write_bytes(dir / "a4.html", a4);
    const RunResult a4_run =
        browse(dir, {"--no-pdf-header-footer", "--print-to-pdf=" + (dir / "a4.pdf"),
                     file_url(dir, "a4.html")});
    ASSERT_EQ(a4_run.exit_status, 0) << a4_run.errors;
    const std::string a4_pdf = read_bytes(dir / "a4.pdf");
    EXPECT_GE(page_count(a4_pdf), 1);
    EXPECT_NE(a4_pdf.find("/MediaBox [0 0 841.9"), std::string::npos);

    // Nothing is wider than the printed width of either sheet (its length
    // less the report's 12 mm margins: 965 and 1032 CSS pixels), so nothing
    // is cut off or shrunk. A copy measures itself; the report has no script.
    std::string measured = read_bytes(dir / "lot.html");
    measured.insert(measured.rfind("</body>"),
                    "<script>document.documentElement.setAttribute('data-width', "
                    "String(document.documentElement.scrollWidth));</script>");
    write_bytes(dir / "measured.html", measured);
    for (const int width : {965, 1032}) {
        const RunResult run = browse(dir, {"--window-size=" + std::to_string(width) + ",1200",
                                           "--dump-dom", file_url(dir, "measured.html")});
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_NE(run.output.find("data-width=\"" + std::to_string(width) + "\""),
                  std::string::npos)
            << width << ": " << run.output.substr(0, 200);
    }
}

// A unit of the printed lot: its serial number field 0DA000nn, nn its number.
UnitReport printed_unit(int number, UnitStatus status, bool programmable) {
    char name[16];
    std::snprintf(name, sizeof name, "U%03d", number);
    UnitReport report;
    report.unit = {"lot7/", name, "", ""};
    report.status = status;
    report.programmable = programmable;
    report.has_image = true;
    const std::uint8_t head[8] = {0x0D, 0x01, 0x01, 0x23,
                                  0x0D, 0xA0, 0x00, static_cast<std::uint8_t>(number)};
    std::copy(std::begin(head), std::end(head), report.image);
    const std::uint8_t date[4] = {0x20, 0x26, 0x03, 0x15};
    std::copy(std::begin(date), std::end(date), report.image + 16);
    report.hex_file = std::string("lot7/") + name + (programmable ? ".HEX" : ".HEX.rejected");
    report.hex_sha256 = std::string(64, 'c');
    report.judged = true;
    report.has_pressure_error = true;
    report.has_temperature_error = true;
    report.pressure_error_percent_fs = 1.051e-6;
    report.temperature_error = 1.848e-4;
    if (status == UnitStatus::inaccurate) {
        report.accuracy = AccuracyVerdict::error;
        report.pressure_error_percent_fs = 0.5;
        report.message = "accuracy error pressure_error: pressure error 0.5 % FS at T = 5.375, "
                         "P = 20000 exceeds the tolerance of 0.01";
        report.accuracy_problems.push_back(
            {AccuracySeverity::error, AccuracyCode::pressure_error, report.message});
        // A picture as large as the judgement's, so that the pages must break.
        report.error_map_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" "
                               "height=\"520\"><rect width=\"720\" height=\"520\" "
                               "fill=\"#ddd\"/></svg>";
    }
    return report;
}

// The pages of a PDF as pdftotext reads them, in order.
std::vector<std::string> pdf_pages(const TempDir& dir, const char* pdf) {
    const RunResult text =
        testing::run_program(MORBELT_PDFTOTEXT, {"-layout", pdf, "-"}, dir.path, "", true);
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t end = text.output.find('\f'); end != std::string::npos;
         start = end + 1, end = text.output.find('\f', start)) {
        pages.push_back(text.output.substr(start, end - start));
    }
    return pages;
}

// Printed on Letter and on A4, a lot of 60 units with 3 rejected: page 1
// gives the verdict and names every rejected unit; every page names the lot,
// the run's start and "page X of Y"; no unit's row is parted from its HEX
// line; the sign-off block shares its page with unit content.
TEST(LotReportInABrowser, PrintsTheVerdictAndNamesEveryPage) {
    MORBELT_NEED_TOOL(testing::program_found(chromium()), "chromium (package chromium)");
    MORBELT_NEED_TOOL(testing::program_found(MORBELT_PDFTOTEXT),
                      "pdftotext (package poppler-utils)");
    std::vector<UnitReport> lot;
    const int rejected[] = {7, 31, 58};
    for (int number = 1; number <= 60; ++number) {
        const bool bad =
            std::find(std::begin(rejected), std::end(rejected), number) != std::end(rejected);
        lot.push_back(
            printed_unit(number, bad ? UnitStatus::inaccurate : UnitStatus::converted, !bad));
    }
    LotReportRun run;
    run.version = "2.0.0";
    run.host = "bench-3";
    run.started = 1797482000;
    run.finished = 1797482065;
    run.lot = "L7";
    run.paths = {"lot7"};
    run.summary = "60 units: 57 converted, 3 failed (3 inaccurate), 0 skipped\n";
    run.exit_status = 1;
    TempDir dir;
    const std::string html = lot_report_html(lot, run);
    write_bytes(dir / "letter.html", html);
    std::string a4 = html;
    a4.insert(a4.find("</head>"), "<style>@page { size: A4 landscape; }</style>");
    write_bytes(dir / "a4.html", a4);
    const std::string started = "morbelt-batch run started " + local_time_with_offset(run.started);

    for (const char* sheet : {"letter", "a4"}) {
        SCOPED_TRACE(sheet);
        const std::string pdf = std::string(sheet) + ".pdf";
        const RunResult print =
            browse(dir, {"--no-pdf-header-footer", "--print-to-pdf=" + (dir / pdf.c_str()),
                         file_url(dir, (std::string(sheet) + ".html").c_str())});
        ASSERT_EQ(print.exit_status, 0) << print.errors;
        const std::vector<std::string> pages = pdf_pages(dir, pdf.c_str());
        ASSERT_GE(pages.size(), 3u);
        EXPECT_NE(pages[0].find("3 of 60 units must not be programmed."), std::string::npos)
            << pages[0];
        for (const int number : rejected) {
            char name[16];
            std::snprintf(name, sizeof name, "lot7/U%03d", number);
            EXPECT_NE(pages[0].find(name), std::string::npos) << name;
        }
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            EXPECT_NE(pages[p].find("Lot L7"), std::string::npos);
            EXPECT_NE(pages[p].find(started), std::string::npos);
            EXPECT_NE(pages[p].find("page " + std::to_string(p + 1) + " of " +
                                    std::to_string(pages.size())),
                      std::string::npos);
        }
        // A row's serial number stands on the page of its HEX line's field.
        for (int number = 1; number <= 60; ++number) {
            char serial[8];
            std::snprintf(serial, sizeof serial, "A000%02X", number);
            const auto page = std::find_if(pages.begin(), pages.end(), [&](const std::string& t) {
                return t.find(std::string("serial field 0D") + serial) != std::string::npos;
            });
            ASSERT_NE(page, pages.end()) << serial;
            EXPECT_TRUE(
                std::regex_search(*page, std::regex(std::string("(^|\\s)") + serial + "(\\s|$)")))
                << serial << " is not on the page of its HEX line";
        }
        const auto signed_page = std::find_if(pages.begin(), pages.end(), [](const std::string& t) {
            return t.find("Checked by") != std::string::npos;
        });
        ASSERT_NE(signed_page, pages.end());
        EXPECT_NE(signed_page->find("Sign-off for lot L7"), std::string::npos);
        // Beside the block, more than the page's own name and number.
        EXPECT_NE(signed_page->find("lot7/U"), std::string::npos) << *signed_page;
    }
}

#endif

} // namespace
} // namespace morbelt
