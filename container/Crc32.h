// CRC-32 (the common polynomial 0xEDB88320, reflected), as the write journal
// checks its record and its chunk slots with it.
#pragma once
#include <cstddef>

// Continues `crc` (0 to start) over `size` bytes.
unsigned long Crc32(unsigned long crc, const void* pData, std::size_t size);
