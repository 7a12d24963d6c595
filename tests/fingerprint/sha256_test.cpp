#include "fingerprint/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/examples.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace morbelt {
namespace {

using namespace testing;

std::string hex_of(const std::string& text, Sha256Engine engine = sha256_best_engine()) {
    Sha256 hash;
    sha256_start(hash, engine);
    sha256_add(hash, text.data(), text.size());
    return sha256_hex(sha256_finish(hash));
}

// The engines that run on this processor: the portable code, and the SHA
// instructions where it has them.
std::vector<Sha256Engine> engines_here() {
    std::vector<Sha256Engine> engines{Sha256Engine::portable};
    if (sha256_engine_runs(Sha256Engine::x86_sha)) {
        engines.push_back(Sha256Engine::x86_sha);
    }
    return engines;
}

const char* engine_name(Sha256Engine engine) {
    return engine == Sha256Engine::portable ? "portable" : "x86 SHA instructions";
}

// Bytes that repeat no block: any two blocks swapped change the digest.
std::string varied_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x2545F491u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 11);
    }
    return bytes;
}

// The examples published with the standard, and the empty message, by every
// engine that runs here.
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
    for (const Sha256Engine engine : engines_here()) {
        for (const auto& c : cases) {
            EXPECT_EQ(hex_of(c.message, engine), c.digest)
                << engine_name(engine) << ": " << c.message.substr(0, 20);
        }
    }
}

// The SHA instructions give the portable code's digest for every length up to
// a few blocks past a kilobyte, then every 61st to past 4 KB, each from every
// place within 16 bytes of an alignment (the instructions load 16 at a time).
TEST(Sha256, EnginesAgreeOnEveryLengthAndAlignment) {
    if (!sha256_engine_runs(Sha256Engine::x86_sha)) {
        GTEST_SKIP() << "this processor has no SHA instructions: only the portable code runs";
    }
    const std::string bytes = varied_bytes(4400);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 1100; ++length) {
        lengths.push_back(length);
    }
    for (std::size_t length = 1161; length <= 4300; length += 61) {
        lengths.push_back(length);
    }
    for (const std::size_t length : lengths) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            const std::string message = bytes.substr(offset, length);
            ASSERT_EQ(hex_of(message, Sha256Engine::x86_sha),
                      hex_of(message, Sha256Engine::portable))
                << "length " << length << ", offset " << offset;
        }
    }
}

// Fed in pieces of any size, around every block boundary, the digest is the
// same, by every engine.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 300; ++i) {
        message += static_cast<char>(i * 7 + 3);
    }
    for (const Sha256Engine engine : engines_here()) {
        for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
            const std::string part = message.substr(0, length);
            for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 130u}) {
                Sha256 hash;
                sha256_start(hash, engine);
                for (std::size_t at = 0; at < part.size(); at += piece) {
                    const std::string chunk = part.substr(at, piece);
                    sha256_add(hash, chunk.data(), chunk.size());
                }
                EXPECT_EQ(sha256_hex(sha256_finish(hash)), hex_of(part, Sha256Engine::portable))
                    << engine_name(engine) << ": " << length << " " << piece;
            }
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
    // A whole number of the reads a file is taken in, the last one empty.
    write_bytes(dir / "even.bin", big.substr(0, 32768));
    for (const char* name : {"PT4471.HEX", "PT4471.CRF", "big.bin", "even.bin"}) {
        const std::string path = dir / name;
        const std::string command = "sha256sum '" + path + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        pclose(pipe);
        EXPECT_EQ(sha256_of_file(path), std::string(line, 64)) << name;
        EXPECT_EQ(sha256_of_written_file(path), std::string(line, 64)) << name;
    }
    EXPECT_EQ(sha256_of_file(dir / "missing.bin"), "");
    EXPECT_EQ(sha256_of_written_file(dir / "missing.bin"), "");
    // An input is found whatever the case of its name; a file the program
    // wrote only by its exact name.
    EXPECT_EQ(sha256_of_file(dir / "pt4471.hex"), sha256_of_file(dir / "PT4471.HEX"));
    EXPECT_EQ(sha256_of_written_file(dir / "pt4471.hex"), "");
}
#endif

} // namespace
} // namespace morbelt
