// The tests free the BSTR-holding records the plug-in hands out the way the
// host does, field by field (nothing here needs GoogleTest).
#pragma once
#include "HostBlocks.h"

using host::FreeFormatInfo;
using host::FreePcInfo;
using host::FreeTrackInfo;
