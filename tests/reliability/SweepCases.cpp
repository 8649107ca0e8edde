/*
 * Builds the out-parameter sets the sweep expects: each starts from the sentinels in Outs and
 * changes just the slots a call must write, so comparing them also catches stray writes.
 */
#include "SweepCases.h"
#include <cstdio>

namespace BadInputSweep {

// googletest finds this by argument type and uses it to show an Outs in failure messages.
void PrintTo(const Outs& o, std::ostream* os)
{
    char text[96];
    std::snprintf(text, sizeof text, "{l1 0x%lX, l2 0x%lX, l3 0x%lX, p %p}", o.l1, o.l2, o.l3, o.p);
    *os << text;
}

Outs Kept()
{
    return Outs();
}

Outs Answered(long answer)
{
    Outs o;
    o.l1 = answer;
    return o;
}

// GetPropertyById after step 3: count 0, no block.
Outs ValueCleared()
{
    Outs o;
    o.l2 = 0;
    o.p = nullptr;
    return o;
}

// GetPropertyByIndex after step 3: identifier 0 too.
Outs IndexCleared()
{
    Outs o = ValueCleared();
    o.l1 = 0;
    return o;
}

Outs PointerCleared()
{
    Outs o;
    o.p = nullptr;
    return o;
}

std::string Hex(long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
}

Answer A(HRESULT hr, const Outs& outs)
{
    return Answer{hr, outs};
}

} // namespace BadInputSweep
