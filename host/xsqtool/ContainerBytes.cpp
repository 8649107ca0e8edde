/*
 * Appends numbers to a byte buffer, high byte first.
 */
#include "ContainerBytes.h"

void PutBigEndian32(std::vector<unsigned char>& out, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

void PutSevenBitSize(std::vector<unsigned char>& out, unsigned long size)
{
    // Sizes must stay below 32768 to fit; 1014 becomes 7 and 118.
    out.push_back(static_cast<unsigned char>(size / 128));
    out.push_back(static_cast<unsigned char>(size % 128));
}
