#include "Crc32.h"
#include <cpuid.h>
#include <cstdint>
#include <immintrin.h>

namespace {

// Eight tables, so that short runs (headers, the tail of a chunk, machines
// without carry-less multiply) are summed eight bytes at a time.
struct CrcTables {
    uint32_t t[8][256];
    CrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // t[k][i] is byte i carried past k zero bytes; t[0] is looked up at any index, so it must
        // be full first.
        for (uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

const CrcTables& Tables()
{
    static const CrcTables tables;
    return tables;
}

uint32_t Load32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
}

// `c` is the running register (the complement of a CRC so far).
uint32_t ByTables(uint32_t c, const unsigned char* p, std::size_t size)
{
    const auto& t = Tables().t;
    for (; size >= 8; size -= 8, p += 8) {
        const uint32_t lo = Load32(p) ^ c;
        const uint32_t hi = Load32(p + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; size > 0; --size, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

// Blocks of this many bytes and more go through the carry-less multiply.
const std::size_t kFoldBlock = 64;

bool HasCarrylessMultiply()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1: ECX bit 1 is PCLMULQDQ, EDX bit 26 is SSE2.
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 1)) && (d & (1u << 26));
}

// Folds 64 bytes at a time with carry-less multiplication, then reduces the
// 128 bits left to the 32-bit register (the bit-reflected method, with the
// constants x^(n) mod P for the folding distances and Barrett's for the
// reduction). `size` is a multiple of 16, at least kFoldBlock. The stack may
// arrive 4-byte aligned from a host's thread, hence the realignment.
__attribute__((target("pclmul,sse2"), force_align_arg_pointer)) uint32_t ByFolding(uint32_t c,
    const unsigned char* p, std::size_t size)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(q), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = _mm_loadu_si128(q + 1);
    __m128i x3 = _mm_loadu_si128(q + 2);
    __m128i x4 = _mm_loadu_si128(q + 3);
    q += 4;
    size -= kFoldBlock;
    for (; size >= kFoldBlock; size -= kFoldBlock, q += 4) {
        const __m128i y1 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        const __m128i y2 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        const __m128i y3 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        const __m128i y4 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x11), y1), _mm_loadu_si128(q));
        x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x11), y2), _mm_loadu_si128(q + 1));
        x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x11), y3), _mm_loadu_si128(q + 2));
        x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x11), y4), _mm_loadu_si128(q + 3));
    }
    // Four lanes into one, then the 16-byte blocks left.
    const __m128i* lanes[] = {&x2, &x3, &x4};
    for (const __m128i* lane : lanes) {
        const __m128i y = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), *lane), y);
    }
    for (; size >= 16; size -= 16, ++q) {
        const __m128i y = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), _mm_loadu_si128(q)), y);
    }
    // 128 bits to 64, then to 32 by Barrett reduction.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5k0, 0x00), _mm_srli_si128(x, 4));
    __m128i r = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    r = _mm_clmulepi64_si128(_mm_and_si128(r, low32), poly, 0x00);
    x = _mm_xor_si128(x, r);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

} // namespace

unsigned long Crc32(unsigned long crc, const void* pData, std::size_t size)
{
    static const bool bFold = HasCarrylessMultiply();
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    uint32_t c = ~static_cast<uint32_t>(crc);
    if (bFold && size >= kFoldBlock) {
        const std::size_t folded = size & ~static_cast<std::size_t>(15);
        c = ByFolding(c, p, folded);
        p += folded;
        size -= folded;
    }
    return ~ByTables(c, p, size);
}
