// Owners of COM values: a BSTR, an interface pointer and a CoTaskMem block.
// A BSTR or block handed to the host by contract leaves through Detach().
#pragma once
#include "WinHolder.h"
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <string>

namespace win {

struct BstrTraits {
    using Type = BSTR;
    static Type None() { return nullptr; }
    static bool IsNone(Type b) { return b == nullptr; }
    static bool Free(Type b)
    {
        SysFreeString(b);
        return true;
    }
};
template <class T>
struct ComPtrTraits {
    using Type = T*;
    static Type None() { return nullptr; }
    static bool IsNone(Type p) { return p == nullptr; }
    static bool Free(Type p)
    {
        p->Release();
        return true;
    }
};
template <class T>
struct CoTaskMemTraits {
    using Type = T*;
    static Type None() { return nullptr; }
    static bool IsNone(Type p) { return p == nullptr; }
    static bool Free(Type p)
    {
        CoTaskMemFree(p);
        return true;
    }
};

// Adopts a fresh allocation: `CBstr name(SysAllocString(L"..."))`.
using CBstr = CUniqueHolder<BstrTraits>;
// A copy of `text`, inner nulls kept; empty when memory ran out.
inline CBstr AllocBstr(const std::wstring& text)
{
    return CBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}
template <class T>
using CComPtr = CUniqueHolder<ComPtrTraits<T>>;
template <class T>
using CCoTaskMem = CUniqueHolder<CoTaskMemTraits<T>>;

// A new block of `bytes` (one T by default); empty when memory ran out.
template <class T>
CCoTaskMem<T> AllocCoTaskMem(size_t bytes = sizeof(T))
{
    return CCoTaskMem<T>(static_cast<T*>(CoTaskMemAlloc(bytes)));
}

} // namespace win
