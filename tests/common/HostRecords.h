// The tests free the BSTR-holding records the plug-in hands out the way the
// host does, field by field (nothing here needs GoogleTest).
#pragma once
#include "HostBlocks.h"

using host::FreeFormatInfo;
using host::FreePcInfo;
using host::FreeTrackInfo;

// The records' sizes as a host of this build's architecture lays them out:
// the fixed 32-bit layout, and the natural 64-bit one with 8-byte BSTRs.
#ifdef _WIN64
constexpr unsigned long kPcInfoSize = 56, kFormatInfoSize = 16, kTrackInfoSize = 128;
#else
constexpr unsigned long kPcInfoSize = 36, kFormatInfoSize = 12, kTrackInfoSize = 84;
#endif
