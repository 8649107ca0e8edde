// Owners for COM resources: BSTR, interface pointers, CoTaskMem blocks, and a
// recursive critical section with its scope guard.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace comlite {

class CBstr {
public:
    CBstr() = default;
    explicit CBstr(const wchar_t* text) : m_bstr(text ? SysAllocString(text) : nullptr) {}
    ~CBstr() { SysFreeString(m_bstr); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR Get() const { return m_bstr; }
    operator BSTR() const { return m_bstr; }
    // Hands the string to the caller, who frees it.
    BSTR Detach() { BSTR b = m_bstr; m_bstr = nullptr; return b; }
    BSTR* operator&() { SysFreeString(m_bstr); m_bstr = nullptr; return &m_bstr; }

private:
    BSTR m_bstr = nullptr;
};

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    ~CComPtr() { if (m_p) m_p->Release(); }
    CComPtr(const CComPtr&) = delete;
    CComPtr& operator=(const CComPtr&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    T** operator&() { Reset(); return &m_p; }
    void Reset() { if (m_p) { m_p->Release(); m_p = nullptr; } }
    explicit operator bool() const { return m_p != nullptr; }
    HRESULT CoCreateInstance(REFCLSID clsid, REFIID iid, DWORD context = CLSCTX_ALL)
    {
        Reset();
        return ::CoCreateInstance(clsid, nullptr, context, iid, reinterpret_cast<void**>(&m_p));
    }

private:
    T* m_p = nullptr;
};

// A CoTaskMemAlloc block that is freed unless handed over.
template <class T>
class CCoTaskMem {
public:
    explicit CCoTaskMem(size_t bytes) : m_p(static_cast<T*>(CoTaskMemAlloc(bytes))) {}
    ~CCoTaskMem() { CoTaskMemFree(m_p); }
    CCoTaskMem(const CCoTaskMem&) = delete;
    CCoTaskMem& operator=(const CCoTaskMem&) = delete;
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T* Detach() { T* p = m_p; m_p = nullptr; return p; }

private:
    T* m_p;
};

class CComCriticalSection {
public:
    CComCriticalSection() { InitializeCriticalSection(&m_cs); }
    ~CComCriticalSection() { DeleteCriticalSection(&m_cs); }
    CComCriticalSection(const CComCriticalSection&) = delete;
    CComCriticalSection& operator=(const CComCriticalSection&) = delete;
    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class CComCritSecLock {
public:
    explicit CComCritSecLock(CComCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CComCritSecLock() { m_cs.Unlock(); }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    CComCriticalSection& m_cs;
};

} // namespace comlite
