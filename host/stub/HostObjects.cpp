/*
 * Implements two small COM objects, the class factory that makes them, and the table that ties
 * each CLSID to a creation function. A caller picks a table row and NewClassFactory wraps it;
 * CreateInstance then checks the row's failure variable before it runs the row's create function.
 * The objects share a base that keeps the module-wide counters, while factories stay out of those
 * counts.
 */
#include "HostObjects.h"
#include "HostDefinedIds.h"
#include "ZelXsqDefs.h"
#include "WinUnknown.h"
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>

namespace host {

namespace {

volatile LONG g_lLive = 0;
volatile LONG g_lCreated = 0;
volatile LONG g_lServerLocks = 0;

// The stand-in's own answer for an identifier it does not define.
const HRESULT kUndefinedId = (HRESULT)0x80041234L;

// Leaves `value` untouched when it returns false, so a caller can preload a default. Base 0 takes
// 0x80004005 as hex and plain digits as decimal; the unsigned parse matters, as wcstol would clamp
// that code to 0x7FFFFFFF.
bool EnvHex(const wchar_t* name, HRESULT& value)
{
    wchar_t text[64];
    DWORD n = GetEnvironmentVariableW(name, text, 64);
    // A value that does not fit makes the call return the size it needs, so 64 or more means
    // `text` was not filled; 63 characters is the longest accepted.
    if (n == 0 || n >= 64)
        return false;
    value = static_cast<HRESULT>(wcstoul(text, nullptr, 0));
    return true;
}

long EnvLong(const wchar_t* name, long fallback)
{
    wchar_t text[64];
    DWORD n = GetEnvironmentVariableW(name, text, 64);
    if (n == 0 || n >= 64)
        return fallback;
    return wcstol(text, nullptr, 0);
}

// Counted for as long as it lives.
template <class Base>
class CObject : public win::CSingleInterface<Base> {
public:
    explicit CObject(REFIID iid) : win::CSingleInterface<Base>(iid)
    {
        InterlockedIncrement(&g_lLive);
        InterlockedIncrement(&g_lCreated);
    }
    ~CObject() override { InterlockedDecrement(&g_lLive); }
};

class CSysInfo : public CObject<ITvxSysInfo> {
public:
    CSysInfo() : CObject(IID_ITvxSysInfo) {}
    HRESULT STDMETHODCALLTYPE Reserved1(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getTvxVersion(long* pnVersion) override
    {
        HRESULT hr;
        if (EnvHex(L"ZEL_HOST_SYSINFO_CALL_HR", hr))
            return hr;
        if (!pnVersion)
            return E_POINTER;
        *pnVersion = EnvLong(L"ZEL_HOST_TVX_VERSION", 37);
        return S_OK;
    }
};

class CPropertyDefinition : public CObject<ITvxPropertyDefinition> {
public:
    CPropertyDefinition() : CObject(IID_ITvxPropertyDefinition) {}
    HRESULT STDMETHODCALLTYPE CheckPropertyId(long lPropertyId) override
    {
        wchar_t path[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(L"ZEL_HOST_PROPDEF_CALLS_FILE", path, MAX_PATH);
        // An unset, empty or overlong path only skips the log line; the answer below stays the
        // same.
        if (n > 0 && n < MAX_PATH) {
            if (FILE* f = _wfopen(path, L"a")) {
                fprintf(f, "%ld\n", lPropertyId);
                fclose(f);
            }
        }
        if (HostDefinesPropertyId(lPropertyId))
            return S_OK;
        HRESULT hr = kUndefinedId;
        EnvHex(L"ZEL_HOST_PROPDEF_REFUSE_HR", hr);
        return hr;
    }
};

// Holds no lock of its own: only LockServer does.
class CFactory : public win::CSingleInterface<IClassFactory> {
public:
    explicit CFactory(const HostClass& entry) : CSingleInterface(IID_IClassFactory), m_entry(entry) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        HRESULT hr;
        // Checked before create(), so a forced failure leaves the live and created counts
        // unchanged.
        if (EnvHex(m_entry.failEnv, hr))
            return hr;
        return win::QueryNewObject(m_entry.create(), riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // An unmatched unlock takes the count below zero, and DllCanUnloadNow, which tests for
        // exactly 0, then answers S_FALSE.
        lock ? InterlockedIncrement(&g_lServerLocks) : InterlockedDecrement(&g_lServerLocks);
        return S_OK;
    }

private:
    // Held by reference: the row must outlive the factory, as the static rows of kHostClasses do.
    const HostClass& m_entry;
};

} // namespace

// Each CLSID and its text must agree: registration writes the text, class lookup compares the
// CLSID. The casts give the lambdas the exact return type the `create` pointer needs.
const HostClass kHostClasses[kHostClassCount] = {
    {&CLSID_TvxSysInfo, L"{52A86041-4D4F-493B-ACDC-5EB5D79B4504}", L"TvxSysInfo (stand-in)",
        L"ZEL_HOST_SYSINFO_CREATE_HR", [] { return static_cast<IUnknown*>(new (std::nothrow) CSysInfo()); }},
    {&CLSID_TvxPropertyDefinition, L"{C399A2B6-7010-448A-A6B6-5D59348FFEC5}", L"TvxPropertyDefinition (stand-in)",
        L"ZEL_HOST_PROPDEF_CREATE_HR",
        [] { return static_cast<IUnknown*>(new (std::nothrow) CPropertyDefinition()); }},
};

IClassFactory* NewClassFactory(const HostClass& entry)
{
    return new (std::nothrow) CFactory(entry);
}

long LiveObjects()
{
    return g_lLive;
}

long CreatedObjects()
{
    return g_lCreated;
}

long ServerLocks()
{
    return g_lServerLocks;
}

} // namespace host
