#include "batch/run_unit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fingerprint/sha256.h"
#include "output/intel_hex.h"
#include "platform/file_call_seam.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

using testing::TempDir;
using testing::write_bytes;

std::string hex_of(const std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    char text[INTEL_HEX_SIZE];
    format_intel_hex(image, text);
    return std::string(text, sizeof text);
}

// The example's image, taken from its HEX file.
void sound_image(std::uint8_t (&image)[DIGITAL_IMAGE_SIZE]) {
    const std::string example = testing::example_hex();
    // Each data line: ':' + 8 characters of length, address and type, 32 digits.
    for (std::size_t k = 0; k < 16; ++k) {
        const std::string line = example.substr(k * 45 + 9, 32);
        for (std::size_t i = 0; i < 16; ++i) {
            image[k * 16 + i] =
                static_cast<std::uint8_t>(std::stoul(line.substr(i * 2, 2), nullptr, 16));
        }
    }
}

TEST(VerifyWrittenHex, FileAsBuiltPassesAndEveryDifferenceIsFound) {
    TempDir dir;
    std::uint8_t image[DIGITAL_IMAGE_SIZE];
    sound_image(image);
    const std::string path = dir / "PT1.HEX";
    write_bytes(path, hex_of(image));
    EXPECT_EQ(verify_written_hex(path, image), "");

    // A file that is sound in itself (its checksum mended) but holds another image.
    std::uint8_t other[DIGITAL_IMAGE_SIZE];
    std::memcpy(other, image, sizeof other);
    other[5] = static_cast<std::uint8_t>(image[5] ^ 0x01);
    other[255] = static_cast<std::uint8_t>(image[255] - (other[5] - image[5]));
    write_bytes(path, hex_of(other));
    char expected[64];
    std::snprintf(expected, sizeof expected, "byte 0x05 is %02X, the image built has %02X",
                  static_cast<unsigned>(other[5]), static_cast<unsigned>(image[5]));
    EXPECT_EQ(verify_written_hex(path, image), path + ": " + expected);

    // A damaged file, and none at all.
    std::string damaged = hex_of(image);
    damaged[10] = damaged[10] == '0' ? '1' : '0';
    write_bytes(path, damaged);
    EXPECT_NE(verify_written_hex(path, image).find("line 1: record checksum"), std::string::npos)
        << verify_written_hex(path, image);
    EXPECT_NE(verify_written_hex(dir / "missing.HEX", image), "");

    // The digest is of the very bytes judged, none where none were read.
    std::string digest;
    write_bytes(path, hex_of(other));
    EXPECT_NE(verify_written_hex(path, image, &digest), "");
    const std::string bytes = hex_of(other);
    EXPECT_EQ(digest, sha256_hex(sha256_of(bytes.data(), bytes.size())));
    EXPECT_EQ(verify_written_hex(dir / "missing.HEX", image, &digest).empty(), false);
    EXPECT_EQ(digest, "");
}

// A unit that fails beside an earlier HEX: the file is set aside under the
// first free stale name, and the record names it as it now lies, with the
// digest of its bytes.
TEST(RunUnit, AnEarlierHexOfAFailedUnitIsSetAsideUnderAFreeName) {
    TempDir dir;
    write_bytes(dir / "PT1.CRF", testing::example("PT4471.CRF"));
    write_bytes(dir / "PT1.HEX", "earlier\r\n");
    write_bytes(dir / "PT1.HEX.stale", "older\r\n");
    const std::string folder = dir.path.string() + "/";
    WrittenFiles written;
    const UnitReport report = run_unit(Unit{folder, "PT1", {}, {}}, BatchOptions{}, written);
    EXPECT_EQ(report.status, UnitStatus::failed);
    EXPECT_EQ(report.stale_hex, folder + "PT1.HEX.stale-2");
    EXPECT_EQ(report.stale_hex_sha256, sha256_hex(sha256_of("earlier\r\n", 9)));
    EXPECT_FALSE(report.programmable);
    EXPECT_EQ(testing::read_bytes(dir / "PT1.HEX.stale"), "older\r\n");
    EXPECT_EQ(testing::read_bytes(dir / "PT1.HEX.stale-2"), "earlier\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "PT1.HEX"));
}

// Rewrites the unit's CRF and CRT when its run log is created: after the
// batch read them, before the readers of the conversion open them.
struct Swap {
    std::string folder;
    bool done = false;
};

bool swap_inputs(void* context, FileCall call, const NativeString&, const NativeString&,
                 const void*, std::size_t) {
    Swap& swap = *static_cast<Swap*>(context);
    if (call == FileCall::create && !swap.done) {
        swap.done = true;
        write_bytes(swap.folder + "PT1.CRF", std::string(3000, '7'));
        write_bytes(swap.folder + "PT1.CRT", "");
    }
    return true;
}

// The unit's files are read once: its conversion, run log, reading notes and
// kept bytes are all of the files as the batch first read them, though the
// files on disk change while the unit converts.
TEST(RunUnit, ConvertsTheVeryBytesItsNotesRead) {
    const std::string crf = testing::example("PT4471.CRF");
    const std::string crt = testing::example("PT4471.CRT");
    TempDir reference;
    write_bytes(reference / "PT1.CRF", crf);
    write_bytes(reference / "PT1.CRT", crt);
    {
        const InUnitFolder in_folder(reference.path.string() + "/");
        ASSERT_TRUE(convert_unit("PT1", nullptr).converted);
    }

    TempDir dir;
    write_bytes(dir / "PT1.CRF", crf);
    write_bytes(dir / "PT1.CRT", crt);
    Swap swap{dir.path.string() + "/"};
    const FileCallSeam seam{swap_inputs, &swap};
    set_file_call_seam(&seam);
    WrittenFiles written;
    const UnitReport report = run_unit(Unit{swap.folder, "PT1", {}, {}}, BatchOptions{}, written);
    set_file_call_seam(nullptr);

    ASSERT_TRUE(swap.done);
    EXPECT_EQ(report.status, UnitStatus::converted) << report.message;
    EXPECT_EQ(testing::read_bytes(dir / "PT1.HEX"), testing::read_bytes(reference / "PT1.HEX"));
    EXPECT_EQ(testing::read_bytes(dir / "PT1.LOG"), testing::read_bytes(reference / "PT1.LOG"));
    EXPECT_TRUE(report.inputs_noted);
    EXPECT_TRUE(report.input_notes.empty());
    EXPECT_TRUE(report.input_bytes.crf_whole && report.input_bytes.crt_whole);
    EXPECT_EQ(report.input_bytes.crf, crf);
    EXPECT_EQ(report.input_bytes.crt, crt);
}

} // namespace
} // namespace morbelt
