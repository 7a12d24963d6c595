#pragma once

#include <cstddef>
#include <cstdint>

// The compression functions of the engines (sha256.h), for sha256.cpp alone.
namespace morbelt {

// The round constants: the first 32 bits of the fractional parts of the cube
// roots of the first 64 primes.
extern const std::uint32_t SHA256_ROUND_CONSTANTS[64];

void sha256_compress_portable(std::uint32_t (&state)[8], const std::uint8_t* blocks,
                              std::size_t count);

// Whether the processor has the SHA instructions (and the SSE4.1 and SSSE3
// ones that go with them); false in a build for another processor.
bool sha256_x86_available();

// Only where sha256_x86_available(); in a build for another processor, the
// portable code.
void sha256_compress_x86(std::uint32_t (&state)[8], const std::uint8_t* blocks, std::size_t count);

} // namespace morbelt
