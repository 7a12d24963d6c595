#include "fingerprint/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/examples.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using namespace testing;

std::string hex_of(const std::string& text) {
    return sha256_hex(sha256_of(text.data(), text.size()));
}

// The examples published with the standard, and the empty message.
TEST(Sha256, PublishedExamples) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_of(c.message), c.digest) << c.message.substr(0, 20);
    }
}

// Fed in pieces of any size, around every block boundary, the digest is the same.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 300; ++i) {
        message += static_cast<char>(i * 7 + 3);
    }
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
        const std::string part = message.substr(0, length);
        for (std::size_t piece : {1u, 3u, 63u, 64u}) {
            Sha256 hash;
            sha256_start(hash);
            for (std::size_t at = 0; at < part.size(); at += piece) {
                const std::string chunk = part.substr(at, piece);
                sha256_add(hash, chunk.data(), chunk.size());
            }
            EXPECT_EQ(sha256_hex(sha256_finish(hash)), hex_of(part)) << length << " " << piece;
        }
    }
}

#ifndef _WIN32
// The digest of real files is the one sha256sum prints.
TEST(Sha256, AgreesWithSha256sumOnRealFiles) {
    MORBELT_NEED_TOOL(std::system("sha256sum --version >/dev/null 2>&1") == 0,
                      "sha256sum (package coreutils)");
    TempDir dir;
    write_bytes(dir / "PT4471.HEX", example_hex());
    write_bytes(dir / "PT4471.CRF", example("PT4471.CRF"));
    std::string big;
    for (int i = 0; i < 100000; ++i) {
        big += static_cast<char>((i * 31) ^ (i >> 3));
    }
    write_bytes(dir / "big.bin", big);
    for (const char* name : {"PT4471.HEX", "PT4471.CRF", "big.bin"}) {
        const std::string path = dir / name;
        const std::string command = "sha256sum '" + path + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        pclose(pipe);
        EXPECT_EQ(sha256_of_file(path), std::string(line, 64)) << name;
    }
    EXPECT_EQ(sha256_of_file(dir / "missing.bin"), "");
}
#endif

} // namespace
} // namespace morbelt
