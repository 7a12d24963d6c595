/*
 * Computes SHA-256 digests of memory and of files, in pieces or in one call. sha256_start sets the
 * initial state and picks a compression function, sha256_add feeds it whole 64-byte blocks and
 * holds back the remainder, and sha256_finish pads and writes out the state; that order is
 * required, with a new start before the structure is used again. The file functions run the same
 * three steps over a read buffer and report failure as an empty string. The processor is asked for
 * its engine once, and later digests share the answer.
 */
#include "fingerprint/sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fingerprint/sha256_engines.h"
#include "platform/file_names.h"
#include "platform/file_system.h"

namespace morbelt {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
const std::uint32_t SHA256_ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

namespace {

// n must lie between 1 and 31: a shift by 32, which an n of 0 would cause, is undefined.
std::uint32_t rotate_right(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// One round, the eight working values named in their turn rather than moved
// along: the caller rotates the names, so that a round costs its arithmetic
// alone.
inline void one_round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                      std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                      std::uint32_t k_plus_w) {
    const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    // Takes the bit of f where e has a one and the bit of g where it has a zero, without needing
    // the complement of e.
    const std::uint32_t choose = g ^ (e & (f ^ g));
    const std::uint32_t t1 = h + sum1 + choose + k_plus_w;
    const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    const std::uint32_t majority = (a & b) | (c & (a | b));
    // The new e lands in d and the new a in h, so the next call must pass h first and the other
    // names one place on.
    d += t1;
    h = t1 + sum0 + majority;
}

void compress(std::uint32_t (&state)[8], const std::uint8_t* block) {
    const std::uint32_t* const k = SHA256_ROUND_CONSTANTS;
    std::uint32_t w[64];
    for (std::size_t t = 0; t < 16; ++t) {
        w[t] = (static_cast<std::uint32_t>(block[4 * t]) << 24) |
               (static_cast<std::uint32_t>(block[4 * t + 1]) << 16) |
               (static_cast<std::uint32_t>(block[4 * t + 2]) << 8) | block[4 * t + 3];
    }
    // Each later word mixes four earlier ones, the nearest two places back, so the words must be
    // made in rising order.
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 =
            rotate_right(w[t - 15], 7) ^ rotate_right(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 =
            rotate_right(w[t - 2], 17) ^ rotate_right(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    std::uint32_t e = state[4];
    std::uint32_t f = state[5];
    std::uint32_t g = state[6];
    std::uint32_t h = state[7];
    // Eight rounds bring the names back to their starting places, so the loop can repeat the same
    // eight calls.
    for (std::size_t t = 0; t < 64; t += 8) {
        one_round(a, b, c, d, e, f, g, h, k[t] + w[t]);
        one_round(h, a, b, c, d, e, f, g, k[t + 1] + w[t + 1]);
        one_round(g, h, a, b, c, d, e, f, k[t + 2] + w[t + 2]);
        one_round(f, g, h, a, b, c, d, e, k[t + 3] + w[t + 3]);
        one_round(e, f, g, h, a, b, c, d, k[t + 4] + w[t + 4]);
        one_round(d, e, f, g, h, a, b, c, k[t + 5] + w[t + 5]);
        one_round(c, d, e, f, g, h, a, b, k[t + 6] + w[t + 6]);
        one_round(b, c, d, e, f, g, h, a, k[t + 7] + w[t + 7]);
    }
    // Adding to the old state, rather than replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// The engine asked for, once: the processor does not change while it runs.
Sha256Engine engine_of_this_processor() {
    // A function-local static is set once, even when several threads start their first digest
    // together.
    static const Sha256Engine engine =
        sha256_x86_available() ? Sha256Engine::x86_sha : Sha256Engine::portable;
    return engine;
}

} // namespace

void sha256_compress_portable(std::uint32_t (&state)[8], const std::uint8_t* blocks,
                              std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        compress(state, blocks);
    }
}

// The portable code runs anywhere; the other engine runs just where it was found to be the best
// one.
bool sha256_engine_runs(Sha256Engine engine) {
    return engine == Sha256Engine::portable || engine_of_this_processor() == engine;
}

Sha256Engine sha256_best_engine() {
    return engine_of_this_processor();
}

void sha256_start(Sha256& hash) {
    sha256_start(hash, engine_of_this_processor());
}

void sha256_start(Sha256& hash, Sha256Engine engine) {
    // The first 32 bits of the fractional parts of the square roots of the
    // first 8 primes.
    constexpr std::uint32_t INITIAL[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(hash.state, INITIAL, sizeof hash.state);
    hash.block_used = 0;
    hash.total_bytes = 0;
    hash.compress = engine == Sha256Engine::x86_sha && sha256_engine_runs(engine)
                        ? sha256_compress_x86
                        : sha256_compress_portable;
}

void sha256_add(Sha256& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    hash.total_bytes += size;
    constexpr std::size_t BLOCK = sizeof hash.block;
    // Bytes held from an earlier call go first, to keep the message in order. With 10 held and 100
    // added, 54 complete the block and 46 are left for the steps below.
    if (hash.block_used > 0) {
        const std::size_t take = std::min(size, BLOCK - hash.block_used);
        std::memcpy(hash.block + hash.block_used, bytes, take);
        hash.block_used += take;
        bytes += take;
        size -= take;
        if (hash.block_used < BLOCK) {
            return;
        }
        hash.compress(hash.state, hash.block, 1);
        hash.block_used = 0;
    }
    // Whole blocks straight from the data, the rest kept for later.
    if (size >= BLOCK) {
        hash.compress(hash.state, bytes, size / BLOCK);
        bytes += size / BLOCK * BLOCK;
        size %= BLOCK;
    }
    // block_used is 0 on reaching this point and below 64 afterwards, which leaves sha256_finish
    // room for its padding byte.
    if (size > 0) {
        std::memcpy(hash.block, bytes, size);
        hash.block_used = size;
    }
}

Sha256Digest sha256_finish(Sha256& hash) {
    const std::uint64_t bit_length = hash.total_bytes * 8;
    // A one bit, zeros to 56 bytes in the last block, then the length.
    constexpr std::size_t BLOCK = sizeof hash.block;
    constexpr std::size_t LENGTH_AT = BLOCK - 8;
    hash.block[hash.block_used++] = 0x80;
    // A message of 55 bytes has 56 used with the marker and still fits the length; one of 56 has
    // 57, so this block is filled with zeros and the length goes into another.
    if (hash.block_used > LENGTH_AT) {
        std::memset(hash.block + hash.block_used, 0, BLOCK - hash.block_used);
        hash.compress(hash.state, hash.block, 1);
        hash.block_used = 0;
    }
    std::memset(hash.block + hash.block_used, 0, LENGTH_AT - hash.block_used);
    for (std::size_t i = 0; i < 8; ++i) {
        // Most significant byte first: a 3-byte message has 24 bits, so seven zero bytes and then
        // 0x18.
        hash.block[LENGTH_AT + i] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
    }
    hash.compress(hash.state, hash.block, 1);
    hash.block_used = 0;
    Sha256Digest digest;
    // The state words are written high byte first too, so the digest does not depend on the
    // processor's byte order.
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            digest[4 * i + k] = static_cast<std::uint8_t>(hash.state[i] >> (24 - 8 * k));
        }
    }
    return digest;
}

Sha256Digest sha256_of(const void* data, std::size_t size) {
    Sha256 hash;
    sha256_start(hash);
    sha256_add(hash, data, size);
    return sha256_finish(hash);
}

std::string sha256_hex(const Sha256Digest& digest) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(2 * digest.size(), '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = DIGITS[digest[i] >> 4];
        text[2 * i + 1] = DIGITS[digest[i] & 0x0F];
    }
    return text;
}

namespace {

// The digest of an open file, in hexadecimal; "" when it cannot be read.
// Unbuffered: the reads go straight into the one buffer here.
std::string digest_of_open_file(std::FILE* file) {
    if (file == nullptr) {
        return {};
    }
    (void)std::setvbuf(file, nullptr, _IONBF, 0); // a stream just opened takes it
    Sha256 hash;
    sha256_start(hash);
    std::uint8_t buffer[16384];
    // A short read is the end (or an error, asked below): no read more to
    // learn it.
    std::size_t got = sizeof buffer;
    // A file of exactly 16384 bytes fills the first read and needs a second, which returns 0 and
    // adds nothing.
    while (got == sizeof buffer) {
        got = std::fread(buffer, 1, sizeof buffer, file);
        sha256_add(hash, buffer, got);
    }
    // ferror must be asked before fclose, after which the stream may not be used.
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file); // read only: nothing to lose
    return failed ? std::string() : sha256_hex(sha256_finish(hash));
}

} // namespace

std::string sha256_of_file(const std::string& name) {
    return digest_of_open_file(open_for_reading(resolve_file_name(name.c_str())));
}

// Leaves out resolve_file_name, so the name is opened as given.
std::string sha256_of_written_file(const std::string& name) {
    return digest_of_open_file(open_for_reading(name));
}

} // namespace morbelt
