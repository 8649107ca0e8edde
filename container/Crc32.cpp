/*
 * Crc32 folds eight bytes per step through tables built on first use, then takes the last 0 to 7
 * bytes singly; both loops carry the same inverted register, so either can follow the other.
 */
#include "Crc32.h"
#include <cstdint>

namespace {

// Eight tables, so the slots (64 KiB each, twice per chunk moved) are summed
// eight bytes at a time: the byte-wise form alone costs more than the copy.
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

} // namespace

unsigned long Crc32(unsigned long crc, const void* pData, std::size_t size)
{
    const CrcTables& tables = Tables();
    const auto& t = tables.t;
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    // Undoes the previous call's final inversion, so summing two pieces in turn equals summing
    // them joined.
    uint32_t c = ~static_cast<uint32_t>(crc);
    for (; size >= 8; size -= 8, p += 8) {
        const uint32_t lo = Load32(p) ^ c;
        const uint32_t hi = Load32(p + 4);
        // The first byte has seven behind it, hence t[7]; the last has none, hence t[0].
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; size > 0; --size, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}
