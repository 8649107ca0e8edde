// The allocation switch of the test build ZelXsqFault.dll: every operator new
// of the module comes here, and a test makes them fail on purpose to see that
// each entry point answers E_OUTOFMEMORY (or its usual result) and that the
// host goes on. Not part of the plug-in itself.
#include <windows.h>
#include <cstdlib>
#include <new>

namespace {

// While armed, the first g_lAllowed allocations pass and every later one fails.
volatile LONG g_lArmed = 0;
volatile LONG g_lAllowed = 0;
volatile LONG g_lFailed = 0;

void* Allocate(size_t bytes) noexcept
{
    if (g_lArmed && InterlockedDecrement(&g_lAllowed) < 0) {
        InterlockedIncrement(&g_lFailed);
        return nullptr;
    }
    return std::malloc(bytes ? bytes : 1);
}

void* AllocateOrThrow(size_t bytes)
{
    void* p = Allocate(bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new[](size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// `allowed` of 0 or more arms the switch (that many allocations still pass,
// then all fail) and clears the count of failures; a negative value disarms it.
extern "C" void WINAPI ZelFaultFailAllocations(LONG allowed)
{
    InterlockedExchange(&g_lArmed, 0);
    if (allowed < 0)
        return;
    InterlockedExchange(&g_lFailed, 0);
    InterlockedExchange(&g_lAllowed, allowed);
    InterlockedExchange(&g_lArmed, 1);
}

// Allocations refused since the switch was last armed.
extern "C" LONG WINAPI ZelFaultFailedAllocations()
{
    return g_lFailed;
}
