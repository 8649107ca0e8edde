// The kit's property table as the tests take it, so that none of them holds
// a count or a list of properties of its own: the row of an identifier, the
// identifiers of a kind, and probes that are not the plug-in's.
#pragma once
#include "ZelXsqProperties.h"
#include <cstddef>
#include <initializer_list>
#include <vector>

// How many properties are tag texts, and the row of each by its place in a
// tag the plug-in writes (frameOrder).
inline constexpr size_t kTagTextCount = static_cast<size_t>(ZelTagTextCount());

constexpr const ZelPropertyInfo& TagTextRow(size_t order)
{
    return *ZelTagTextAt(static_cast<long>(order));
}

inline bool IsTagText(long id)
{
    const ZelPropertyInfo* row = ZelPropertyOf(id);
    return row && row->frame;
}

// The identifiers a host may write (the tag texts), or may not, in table order.
inline std::vector<long> PropertyIds(bool writable)
{
    std::vector<long> ids;
    for (const ZelPropertyInfo& row : zelPropertyTable) {
        if ((row.writable != 0) == writable)
            ids.push_back(row.id);
    }
    return ids;
}

// The probes that are not rows of the table: identifiers the host stand-ins
// define and the plug-in does not have stay such probes when a row is added.
inline std::vector<long> NotInTable(std::initializer_list<long> probes)
{
    std::vector<long> ids;
    for (long id : probes) {
        if (!ZelPropertyOf(id))
            ids.push_back(id);
    }
    return ids;
}
