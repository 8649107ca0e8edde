#include "StringAllocationTap.h"
#include "ImportTap.h"
#include <oleauto.h>

namespace {

using SysAllocStringFn = BSTR(WINAPI*)(const OLECHAR*);
using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);

// The plug-in is driven from the test's one thread, so plain globals do.
struct TapState {
    unsigned long ulCalls = 0;
    unsigned long ulFailAt = 0;
    SysAllocStringFn allocString = nullptr;
    SysAllocStringLenFn allocStringLen = nullptr;
};
TapState g_tap;

// Counts one allocation; true when it is the one that fails.
bool Fails()
{
    return ++g_tap.ulCalls == g_tap.ulFailAt;
}

BSTR WINAPI TapSysAllocString(const OLECHAR* text)
{
    return Fails() ? nullptr : g_tap.allocString(text);
}

BSTR WINAPI TapSysAllocStringLen(const OLECHAR* text, UINT length)
{
    return Fails() ? nullptr : g_tap.allocStringLen(text, length);
}

const ImportTap::Hook kHooks[] = {
    {"SysAllocString", reinterpret_cast<void*>(&TapSysAllocString), reinterpret_cast<void**>(&g_tap.allocString)},
    {"SysAllocStringLen", reinterpret_cast<void*>(&TapSysAllocStringLen),
        reinterpret_cast<void**>(&g_tap.allocStringLen)},
};

const char kDll[] = "oleaut32.dll";

} // namespace

bool CStringAllocationTap::Install(HMODULE module, std::string& error)
{
    FailAt(0);
    return ImportTap::Install(module, kDll, kHooks, error);
}

void CStringAllocationTap::Remove(HMODULE module)
{
    ImportTap::Remove(module, kDll, kHooks);
}

void CStringAllocationTap::FailAt(unsigned long ulFailAt)
{
    g_tap.ulCalls = 0;
    g_tap.ulFailAt = ulFailAt;
}

unsigned long CStringAllocationTap::Calls()
{
    return g_tap.ulCalls;
}
