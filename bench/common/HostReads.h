// What a host does in the benchmarks: create the plug-in, and for a file ask
// CanRead, open it read-only, read the track record and every property by
// index (freeing each block as the host does) and close it.
#pragma once
#include "ZelXsq.h"
#include <string>

namespace bench {

// GetFileInfo and GetPropertyByIndex 0 to 12 on an open file; true when all
// of them succeeded.
bool ReadOpenTrack(ITvxPcFile* file);
// OpenPcFile read-only, ReadOpenTrack and ClosePcFile; true when all succeeded.
bool ReadTrack(ITvxPcFile* file, BSTR name);
// CanRead first, then ReadTrack of a file it answers readable for.
bool CanReadThenRead(ITvxPcObject* object, ITvxPcFile* file, BSTR name);

// CoCreateInstance of the plug-in; the first run in a prefix registers
// ZelXsq.dll and TvxHost.dll from `folder` and tries again.
HRESULT CreatePlugin(const std::wstring& folder, ITvxPcObject** ppObject);

} // namespace bench
