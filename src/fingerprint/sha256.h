#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace morbelt {

// SHA-256 of a file's bytes, so that the file programmed into a device can be
// proven to be the file converted.
using Sha256Digest = std::array<std::uint8_t, 32>;

// The ways this build compresses blocks: the portable code, and the x86-64
// SHA instructions, which run only where the processor has them. Each gives
// the same digests; a lot hashes every unit's files, log and record, and the
// instructions do it several times faster.
enum class Sha256Engine { portable, x86_sha };

// Whether engine runs on this processor in this build.
bool sha256_engine_runs(Sha256Engine engine);

// The engine a digest uses unless told otherwise: the fastest that runs here.
Sha256Engine sha256_best_engine();

// The running state of one digest: fed in pieces, finished once.
struct Sha256 {
    std::uint32_t state[8];
    std::uint8_t block[64];
    std::size_t block_used = 0;
    std::uint64_t total_bytes = 0;
    // Compresses whole 64-byte blocks into state: the engine's own code.
    void (*compress)(std::uint32_t (&state)[8], const std::uint8_t* blocks,
                     std::size_t count) = nullptr;
};

void sha256_start(Sha256& hash);
// With a given engine; one that does not run here (sha256_engine_runs)
// gives way to the portable code.
void sha256_start(Sha256& hash, Sha256Engine engine);
void sha256_add(Sha256& hash, const void* data, std::size_t size);
Sha256Digest sha256_finish(Sha256& hash);

// The digest of data in one call.
Sha256Digest sha256_of(const void* data, std::size_t size);

// 64 lower-case hexadecimal digits, as sha256sum prints them.
std::string sha256_hex(const Sha256Digest& digest);

// The digest of the file at name (matched ignoring case, as every input is),
// in hexadecimal; "" when it cannot be read.
std::string sha256_of_file(const std::string& name);

// The same of a file this program wrote, by its exact name: the file on disk
// as it lies now, and never another one whose name differs only in case.
std::string sha256_of_written_file(const std::string& name);

} // namespace morbelt
