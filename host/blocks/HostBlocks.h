// Freeing what the plug-in hands a host: the blocks are the host's by
// contract, their strings first, then the block. For the host programs of the
// benchmarks and the tests.
#pragma once
#include "ZelXsq.h"

namespace host {

// The record from GetFileInfo; null is nothing to free.
void FreeTrackInfo(_ZEL_TRACKINFO* info);

} // namespace host
