// What a host does with an open file in the benchmarks: read the track record
// and every property by index, freeing each block as the host does.
#pragma once
#include "ZelXsq.h"

namespace bench {

void FreeTrackInfo(_ZEL_TRACKINFO* info);
// GetFileInfo and GetPropertyByIndex 0 to 12 on an open file; true when all
// of them succeeded.
bool ReadOpenTrack(ITvxPcFile* file);

} // namespace bench
