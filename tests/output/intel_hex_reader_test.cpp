// The writer checked against Intel HEX readers written by others, so that a
// shared misreading of the format cannot pass in both writer and test.

#include "output/intel_hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "output/hex_test_files.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using hex_test::read_bytes;
using hex_test::ScratchDir;

std::string quoted(const std::string& text) {
    return '"' + text + '"';
}

// Writes an image holding every byte value with write_intel_hex, has the reader
// convert it to a plain binary file and expects the same 256 bytes back, with
// nothing on the reader's error output.
// reader is the program the build found (what names it and its package);
// reader_command gives the command line that converts its first argument, a HEX
// file, to its second, a binary file.
void expect_read_back(
    const std::string& reader, const char* what,
    const std::function<std::string(const std::string&, const std::string&)>& reader_command) {
#ifdef _WIN32
    // The readers are programs of the build host; a Windows build cannot start
    // them. The host build runs these checks on the same writer.
    GTEST_SKIP() << "the Intel HEX readers are host programs";
#endif
    MORBELT_NEED_TOOL(testing::program_found(reader), what);
    ScratchDir dir;
    std::uint8_t image[DIGITAL_IMAGE_SIZE];
    for (std::size_t i = 0; i < DIGITAL_IMAGE_SIZE; ++i) {
        image[i] = static_cast<std::uint8_t>(i * 167 + 13);
    }
    const std::string hex = dir / "NAME.HEX";
    const std::string bin = dir / "NAME.BIN";
    const std::string errors = dir / "errors.txt";
    ASSERT_EQ(write_intel_hex(image, hex.c_str()), 0);
    ASSERT_EQ(read_bytes(hex).size(), INTEL_HEX_SIZE);

    const std::string command = reader_command(quoted(hex), quoted(bin)) + " 2>" + quoted(errors);
    const int status = std::system(command.c_str());
    const std::string error_text = read_bytes(errors);
    ASSERT_EQ(status, 0) << command << "\n" << error_text;
    EXPECT_EQ(error_text, "") << command;
    EXPECT_EQ(read_bytes(bin), std::string(reinterpret_cast<const char*>(image), sizeof image));
}

TEST(IntelHexReaders, SrecCatReadsBackTheImage) {
    const std::string srec_cat = MORBELT_SREC_CAT;
    expect_read_back(srec_cat, "srec_cat (package srecord)",
                     [&](const std::string& hex, const std::string& bin) {
                         return quoted(srec_cat) + " " + hex + " -Intel -o " + bin + " -Binary";
                     });
}

TEST(IntelHexReaders, PythonIntelhexReadsBackTheImage) {
    const std::string python = MORBELT_INTELHEX_PYTHON;
    // One segment from 0 to 256 and no start address: nothing but the 16 data
    // records was read. The loader rejects a record with a wrong checksum.
    const std::string script =
        "import sys, intelhex; h = intelhex.IntelHex(sys.argv[1]); "
        "sys.exit('segments %r start %r' % (h.segments(), h.start_addr)) "
        "if h.segments() != [(0, 256)] or h.start_addr else h.tobinfile(sys.argv[2])";
    expect_read_back(python, "a python3 with intelhex (package python3-intelhex)",
                     [&](const std::string& hex, const std::string& bin) {
                         return quoted(python) + " -c " + quoted(script) + " " + hex + " " + bin;
                     });
}

} // namespace
} // namespace morbelt
