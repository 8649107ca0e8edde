// Frees the BSTR-holding records the plug-in hands out the way the host
// does: the records are the host's by contract, so these free them field by
// field (nothing here needs GoogleTest).
#pragma once
#include "ZelXsq.h"

void FreePcInfo(_ZEL_PCINFO* info);
void FreeFormatInfo(_ZEL_FORMATINFO* formats, long count);
void FreeTrackInfo(_ZEL_TRACKINFO* info);
