#include "fingerprint/sha256.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using namespace testing;

// An input of 512 MiB and more, whose length in bits does not fit in 32 bits,
// digested as it streams by and piped to sha256sum at the same time: no file
// of that size is ever on the disk. Labelled no_sanitizers: it takes seconds
// here and far longer under them (the asan test preset leaves it out).
TEST(Sha256Long, AgreesWithSha256sumPastFourGigabits) {
#ifdef _WIN32
    GTEST_SKIP() << "sha256sum is a program of the build host";
#else
    const std::string sha256sum = "/usr/bin/sha256sum";
    MORBELT_NEED_TOOL(program_found(sha256sum), "sha256sum (package coreutils)");
    TempDir dir;
    const std::string digest_file = dir / "digest.txt";
    // The one name in the command is the test's own temporary folder.
    const std::string command = sha256sum + " >'" + digest_file + "'";
    std::FILE* pipe = popen(command.c_str(), "w"); // NOLINT(cert-env33-c)
    ASSERT_NE(pipe, nullptr);

    // Pieces of a size that is no multiple of a block, so that every piece
    // ends inside one; 512 of them make 512 MiB and 3,584 bytes.
    constexpr std::size_t PIECE = (std::size_t{1} << 20) + 7;
    constexpr std::size_t PIECES = 512;
    std::vector<unsigned char> piece(PIECE);
    Sha256 hash;
    sha256_start(hash);
    std::uint32_t state = 0x9E3779B9u;
    for (std::size_t n = 0; n < PIECES; ++n) {
        for (unsigned char& byte : piece) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<unsigned char>(state);
        }
        sha256_add(hash, piece.data(), piece.size());
        ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), pipe), piece.size());
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(hash.total_bytes, PIECE * PIECES);

    std::FILE* file = std::fopen(digest_file.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(sha256_hex(sha256_finish(hash)), std::string(line, 64));
#endif
}

} // namespace
} // namespace morbelt
