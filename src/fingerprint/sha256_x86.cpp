#include "fingerprint/sha256_engines.h"

// The SHA instructions of x86-64, compiled for any x86 processor with the
// functions that use them marked for it, so that the program still starts on
// a processor without them and takes the portable code there.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define MORBELT_SHA256_X86 1
#include <bit>
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace morbelt {

#ifdef MORBELT_SHA256_X86

namespace {

// The bits that name the instructions: leaf 1's ECX for SSSE3 and SSE4.1,
// leaf 7's EBX for SHA.
constexpr unsigned SSSE3_BIT = 1U << 9;
constexpr unsigned SSE41_BIT = 1U << 19;
constexpr unsigned SHA_BIT = 1U << 29;

// Four 32-bit sums lane by lane, in the compiler's own vector arithmetic.
using Lanes = std::uint32_t __attribute__((vector_size(16)));

inline __m128i add_lanes(__m128i a, __m128i b) {
    return std::bit_cast<__m128i>(std::bit_cast<Lanes>(a) + std::bit_cast<Lanes>(b));
}

// The state is kept as the instructions take it: A, B, E and F in one
// register (A in the highest lane), C, D, G and H in the other.

// Four rounds. The instruction does two, reading the words (each round's
// constant plus its message word) from the lower half of its third operand,
// and gives the new A, B, E, F; the old ones are the new C, D, G, H.
__attribute__((target("sha,sse4.1"))) inline void
four_rounds(__m128i& abef, __m128i& cdgh, __m128i words, const std::uint32_t* constants) {
    __m128i sums = add_lanes(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(constants)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
    sums = _mm_shuffle_epi32(sums, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, sums);
}

// The message words t to t + 3 from w0 (words t - 16 to t - 13), w4, w8 and
// w12 (words t - 4 to t - 1).
__attribute__((target("sha,sse4.1"))) inline __m128i next_words(__m128i w0, __m128i w4, __m128i w8,
                                                                __m128i w12) {
    // msg1 adds sigma0 of the words after; the words t - 7 come from the
    // two registers w8 and w12; msg2 adds sigma1, two of its words made here.
    const __m128i sums = add_lanes(_mm_sha256msg1_epu32(w0, w4), _mm_alignr_epi8(w12, w8, 4));
    return _mm_sha256msg2_epu32(sums, w12);
}

__attribute__((target("sha,sse4.1"))) inline __m128i load_words(const std::uint8_t* bytes) {
    // Each 32-bit word is stored most significant byte first.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), swap);
}

__attribute__((target("sha,sse4.1"))) void
compress_blocks(std::uint32_t (&state)[8], const std::uint8_t* blocks, std::size_t count) {
    auto* const words = reinterpret_cast<__m128i*>(state); // its 8 words
    // A B C D and E F G H, as memory holds them from the lowest lane, into
    // A B E F and C D G H from the highest.
    const __m128i badc = _mm_shuffle_epi32(_mm_loadu_si128(words), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(words + 1), 0x1B);
    __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);
    const std::uint32_t* const k = SHA256_ROUND_CONSTANTS;
    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i w0 = load_words(blocks);
        __m128i w4 = load_words(blocks + 16);
        __m128i w8 = load_words(blocks + 32);
        __m128i w12 = load_words(blocks + 48);
        four_rounds(abef, cdgh, w0, k);
        four_rounds(abef, cdgh, w4, k + 4);
        four_rounds(abef, cdgh, w8, k + 8);
        four_rounds(abef, cdgh, w12, k + 12);
        for (std::size_t t = 16; t < 64; t += 16) {
            w0 = next_words(w0, w4, w8, w12);
            four_rounds(abef, cdgh, w0, k + t);
            w4 = next_words(w4, w8, w12, w0);
            four_rounds(abef, cdgh, w4, k + t + 4);
            w8 = next_words(w8, w12, w0, w4);
            four_rounds(abef, cdgh, w8, k + t + 8);
            w12 = next_words(w12, w0, w4, w8);
            four_rounds(abef, cdgh, w12, k + t + 12);
        }
        abef = add_lanes(abef, abef_before);
        cdgh = add_lanes(cdgh, cdgh_before);
    }
    // And back: A B E F and G H C D from the lowest lane, then A B C D and
    // E F G H.
    const __m128i abef_low = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(words, _mm_blend_epi16(abef_low, ghcd, 0xF0));
    _mm_storeu_si128(words + 1, _mm_alignr_epi8(ghcd, abef_low, 8));
}

} // namespace

bool sha256_x86_available() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & SSSE3_BIT) == 0 ||
        (ecx & SSE41_BIT) == 0) {
        return false;
    }
    // Zero when the processor has no leaf 7.
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & SHA_BIT) != 0;
}

void sha256_compress_x86(std::uint32_t (&state)[8], const std::uint8_t* blocks, std::size_t count) {
    compress_blocks(state, blocks, count);
}

#else

bool sha256_x86_available() {
    return false;
}

void sha256_compress_x86(std::uint32_t (&state)[8], const std::uint8_t* blocks, std::size_t count) {
    sha256_compress_portable(state, blocks, count);
}

#endif

} // namespace morbelt
