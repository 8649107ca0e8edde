// Owners of COM values: a BSTR, an interface pointer and a CoTaskMem block.
// A BSTR or block handed to the host by contract leaves through Detach().
#pragma once
#include "WinHolder.h"
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <string>

namespace win {

struct BstrTraits : CNullIsNone<BSTR> {
    static bool Free(BSTR b)
    {
        SysFreeString(b);
        return true;
    }
};
template <class T>
struct ComPtrTraits : CNullIsNone<T*> {
    static bool Free(T* p)
    {
        p->Release();
        return true;
    }
};
template <class T>
struct CoTaskMemTraits : CNullIsNone<T*> {
    static bool Free(T* p)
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
