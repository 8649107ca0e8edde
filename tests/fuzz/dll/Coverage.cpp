// The edge recorder of the fuzz builds. GCC's -fsanitize-coverage=trace-pc
// puts a call to __sanitizer_cov_trace_pc at the start of every basic block
// of the plug-in's own code; each call counts the pair (previous block, this
// block) in a map the driver reads after each input. Blocks are named by
// their offset in the module, so the names hold across processes and
// wherever the DLL loads. Not part of the plug-in: this file itself is built
// without the instrumentation.
#include "FuzzDll.h"
#include <cstdint>
#include <cstring>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

BYTE g_edges[kEdgeMapSize];
// The block before, shifted so that A then B and B then A are two edges. One
// for all threads: the plug-in runs an input on the driver's thread.
uintptr_t g_previous = 0;

} // namespace

extern "C" void __sanitizer_cov_trace_pc()
{
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - reinterpret_cast<uintptr_t>(&__ImageBase);
    // Spread the offsets over the map (Fibonacci hashing).
    const uintptr_t block = static_cast<uint32_t>(offset * 0x9E3779B1u) >> 16;
    BYTE& count = g_edges[(block ^ g_previous) & (kEdgeMapSize - 1)];
    if (count != 0xFF)
        ++count;
    g_previous = block >> 1;
}

extern "C" BYTE* WINAPI ZelFuzzCoverage()
{
    return g_edges;
}

extern "C" void WINAPI ZelFuzzCoverageReset()
{
    std::memset(g_edges, 0, sizeof g_edges);
    g_previous = 0;
}
