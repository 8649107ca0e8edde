#include "CountingHost.h"
#include "HostDefinedIds.h"
#include "WinUnknown.h"
#include "ZelXsqDefs.h"
#include <new>

namespace {

volatile LONG g_lLive = 0;
volatile LONG g_lCreated = 0;
// What the registered stand-in answers for an identifier it does not define.
const HRESULT kUndefinedId = static_cast<HRESULT>(0x80041234L);
const long kHostVersion = 37;

template <class Base>
class CCounted : public win::CSingleInterface<Base> {
public:
    explicit CCounted(REFIID iid) : win::CSingleInterface<Base>(iid)
    {
        InterlockedIncrement(&g_lLive);
        InterlockedIncrement(&g_lCreated);
    }
    ~CCounted() override { InterlockedDecrement(&g_lLive); }
};

class CSysInfo : public CCounted<ITvxSysInfo> {
public:
    CSysInfo() : CCounted(IID_ITvxSysInfo) {}
    HRESULT STDMETHODCALLTYPE Reserved1(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getTvxVersion(long* pnVersion) override
    {
        if (!pnVersion)
            return E_POINTER;
        *pnVersion = kHostVersion;
        return S_OK;
    }
};

class CPropertyDefinition : public CCounted<ITvxPropertyDefinition> {
public:
    CPropertyDefinition() : CCounted(IID_ITvxPropertyDefinition) {}
    HRESULT STDMETHODCALLTYPE CheckPropertyId(long lPropertyId) override
    {
        return HostDefinesPropertyId(lPropertyId) ? S_OK : kUndefinedId;
    }
};

// A class object that lives as long as the holder, outside any count.
template <class Object>
class CFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return win::QueryNewObject(new (std::nothrow) Object(), riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CFactory<CSysInfo> g_sysInfoFactory;
CFactory<CPropertyDefinition> g_definitionFactory;

} // namespace

CCountingHost::CCountingHost()
{
    const struct {
        const CLSID* clsid;
        IClassFactory* factory;
    } classes[] = {{&CLSID_TvxSysInfo, &g_sysInfoFactory}, {&CLSID_TvxPropertyDefinition, &g_definitionFactory}};
    m_bRegistered = true;
    for (int i = 0; i < 2; ++i) {
        m_bRegistered = SUCCEEDED(CoRegisterClassObject(*classes[i].clsid, classes[i].factory, CLSCTX_INPROC_SERVER,
                            REGCLS_MULTIPLEUSE, &m_cookies[i])) &&
            m_bRegistered;
    }
}

CCountingHost::~CCountingHost()
{
    for (DWORD cookie : m_cookies) {
        if (cookie)
            CoRevokeClassObject(cookie);
    }
}

long CCountingHost::LiveObjects()
{
    return g_lLive;
}

long CCountingHost::CreatedObjects()
{
    return g_lCreated;
}
