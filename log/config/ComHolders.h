// Owners for the COM values the XML reader handles: an interface pointer, a
// BSTR and a VARIANT, each freed when its owner goes.
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace qxLogSys {
namespace Common {

template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef() { Reset(); }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;

    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    // For out-parameters; drops what was held.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

private:
    T* m_p = nullptr;
};

// A BSTR; allocation failure raises E_OUTOFMEMORY as a `long`.
class CBstr {
public:
    CBstr() = default;
    explicit CBstr(const wchar_t* text) : m_b(SysAllocString(text))
    {
        if (!m_b)
            throw static_cast<long>(E_OUTOFMEMORY);
    }
    ~CBstr() { SysFreeString(m_b); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    BSTR Get() const { return m_b; }
    BSTR* Out()
    {
        SysFreeString(m_b);
        m_b = nullptr;
        return &m_b;
    }

private:
    BSTR m_b = nullptr;
};

class CVariant {
public:
    CVariant() { VariantInit(&m_v); }
    ~CVariant() { VariantClear(&m_v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;

    VARIANT* Get() { return &m_v; }
    VARIANT* Out()
    {
        VariantClear(&m_v);
        return &m_v;
    }

private:
    VARIANT m_v;
};

} // namespace Common
} // namespace qxLogSys
