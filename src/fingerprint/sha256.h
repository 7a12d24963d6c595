#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace morbelt {

// SHA-256 of a file's bytes, so that the file programmed into a device can be
// proven to be the file converted.
using Sha256Digest = std::array<std::uint8_t, 32>;

// The running state of one digest: fed in pieces, finished once.
struct Sha256 {
    std::uint32_t state[8];
    std::uint8_t block[64];
    std::size_t block_used = 0;
    std::uint64_t total_bytes = 0;
};

void sha256_start(Sha256& hash);
void sha256_add(Sha256& hash, const void* data, std::size_t size);
Sha256Digest sha256_finish(Sha256& hash);

// The digest of data in one call.
Sha256Digest sha256_of(const void* data, std::size_t size);

// 64 lower-case hexadecimal digits, as sha256sum prints them.
std::string sha256_hex(const Sha256Digest& digest);

// The digest of the file at name (matched ignoring case, as every input is),
// in hexadecimal; "" when it cannot be read.
std::string sha256_of_file(const std::string& name);

} // namespace morbelt
