// Which property identifiers the host stand-ins define: every property of
// the plug-in's table, and the rest of the host's own range, where the tests
// find identifiers the host defines and the plug-in does not have.
#pragma once
#include "ZelXsqProperties.h"

inline bool HostDefinesPropertyId(long lPropertyId)
{
    return ZelPropertyOf(lPropertyId) || (lPropertyId >= 0x1100 && lPropertyId <= 0x12FF);
}
