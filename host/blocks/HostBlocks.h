// Freeing what the plug-in hands a host: the blocks are the host's by
// contract, their strings first, then the block. For the host programs of the
// benchmarks and the tests.
#pragma once
#include "ZelXsq.h"

namespace host {

// The record from GetPcInfo; null is nothing to free.
void FreePcInfo(_ZEL_PCINFO* info);
// The `count` records from GetFormatInfo; null is nothing to free.
void FreeFormatInfo(_ZEL_FORMATINFO* formats, long count);
// The record from GetFileInfo; null is nothing to free.
void FreeTrackInfo(_ZEL_TRACKINFO* info);

} // namespace host
