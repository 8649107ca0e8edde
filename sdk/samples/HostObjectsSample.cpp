// HostObjectsSample: a host that provides the two objects the plug-in calls
// back, TvxSysInfo and TvxPropertyDefinition, inside its own process.
//
// The plug-in creates them with CoCreateInstance whenever it needs them (the
// version for GetPcInfo, the definition check before every property request).
// A host need not register them in the registry: class objects registered
// with CoRegisterClassObject in the apartment that calls the plug-in are found
// first. This sample proves that its own objects answered: the plug-in
// reports version "5.8" (this host's 58), a property this host does not
// define is refused with this host's own code, and both objects count calls.
//
// Usage: HostObjectsSample FILE   (FILE: a valid .xsq container)
#include "ZelXsqHost.h"
#include <stdio.h>

namespace {

// The host's version number; the plug-in turns 58 into the text "5.8".
const long kHostVersion = 58;
// What this host answers for an identifier it does not define. The plug-in
// hands it to its caller unchanged.
const HRESULT kNotDefinedHere = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0xF001);

long g_versionCalls = 0;
long g_checkCalls = 0;

// Every object of this host lives as long as the process: reference counts
// do not matter, so AddRef and Release only answer a number. Each answers
// IUnknown and its one interface.
template <class Interface>
class CProcessObject : public Interface {
public:
    explicit CProcessObject(REFIID iid) : m_iid(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_iid) ? static_cast<Interface*>(this) : NULL;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() { return 2; }
    ULONG STDMETHODCALLTYPE Release() { return 1; }

private:
    REFIID m_iid;
};

class CSysInfo : public CProcessObject<ITvxSysInfo> {
public:
    CSysInfo() : CProcessObject<ITvxSysInfo>(IID_ITvxSysInfo) {}
    // The plug-in never calls these two; they hold the host's own slots.
    HRESULT STDMETHODCALLTYPE Reserved1(long*) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2(long*) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getTvxVersion(long* pnVersion)
    {
        ++g_versionCalls;
        if (!pnVersion)
            return E_POINTER;
        // 1 to 9999; anything else makes GetPcInfo fail with E_UNEXPECTED.
        *pnVersion = kHostVersion;
        return S_OK;
    }
};

class CPropertyDefinition : public CProcessObject<ITvxPropertyDefinition> {
public:
    CPropertyDefinition() : CProcessObject<ITvxPropertyDefinition>(IID_ITvxPropertyDefinition) {}
    // A success code for every identifier the host defines: here all of the
    // plug-in's but the PCM size, to show what a refusal looks like.
    HRESULT STDMETHODCALLTYPE CheckPropertyId(long lPropertyId)
    {
        ++g_checkCalls;
        if (lPropertyId == zelProp_pcmDataSize)
            return kNotDefinedHere;
        return S_OK;
    }
};

// One class object per class, handing out the one instance.
class CFactory : public CProcessObject<IClassFactory> {
public:
    explicit CFactory(IUnknown* instance) : CProcessObject<IClassFactory>(IID_IClassFactory), m_instance(instance) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = NULL;
        return outer ? CLASS_E_NOAGGREGATION : m_instance->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) { return S_OK; }

private:
    IUnknown* m_instance;
};

CSysInfo g_sysInfo;
CPropertyDefinition g_propertyDefinition;
CFactory g_sysInfoFactory(&g_sysInfo);
CFactory g_propertyDefinitionFactory(&g_propertyDefinition);

void PrintResult(const wchar_t* what, HRESULT hr)
{
    wprintf(L"%ls: 0x%08lX\n", what, static_cast<unsigned long>(hr));
}

void ShowVersion(ITvxPcObject* object)
{
    _ZEL_PCINFO* info = NULL;
    HRESULT hr = object->GetPcInfo(&info);
    PrintResult(L"GetPcInfo", hr);
    if (SUCCEEDED(hr)) {
        wprintf(L"  plug-in version %ls (this host's version is %ld)\n", info->m_Version ? info->m_Version : L"(null)",
            kHostVersion);
        SysFreeString(info->m_Name);
        SysFreeString(info->m_Version);
        SysFreeString(info->m_Mfr);
        SysFreeString(info->m_SrcName);
        CoTaskMemFree(info);
    }
}

void AskProperty(ITvxPcFile* file, long id, const wchar_t* name)
{
    long count = 0;
    VARIANT* values = NULL;
    HRESULT hr = file->GetPropertyById(id, &count, &values);
    wprintf(L"GetPropertyById(%ls): 0x%08lX%ls\n", name, static_cast<unsigned long>(hr),
        hr == kNotDefinedHere ? L", this host's own code" : L"");
    if (SUCCEEDED(hr)) {
        for (long i = 0; i < count; ++i)
            VariantClear(&values[i]);
        CoTaskMemFree(values);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: HostObjectsSample FILE\n");
        return 2;
    }
    // The registrations below belong to this apartment; the plug-in is
    // created and called from it too, so its CoCreateInstance finds them.
    if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)))
        return 1;
    DWORD sysInfoCookie = 0;
    DWORD propertyDefinitionCookie = 0;
    HRESULT hr = CoRegisterClassObject(CLSID_TvxSysInfo, &g_sysInfoFactory, CLSCTX_INPROC_SERVER,
        REGCLS_MULTIPLEUSE, &sysInfoCookie);
    PrintResult(L"CoRegisterClassObject(CLSID_TvxSysInfo)", hr);
    if (SUCCEEDED(hr)) {
        hr = CoRegisterClassObject(CLSID_TvxPropertyDefinition, &g_propertyDefinitionFactory, CLSCTX_INPROC_SERVER,
            REGCLS_MULTIPLEUSE, &propertyDefinitionCookie);
        PrintResult(L"CoRegisterClassObject(CLSID_TvxPropertyDefinition)", hr);
    }

    ITvxPcObject* object = NULL;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_TvxPcXsq, NULL, CLSCTX_INPROC_SERVER, IID_ITvxPcObject,
            reinterpret_cast<void**>(&object));
    ITvxPcFile* file = NULL;
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        ShowVersion(object);
        BSTR path = SysAllocString(argv[1]);
        PrintResult(L"OpenPcFile(FILE, zelOpen_readOnly)", file->OpenPcFile(path, zelOpen_readOnly));
        SysFreeString(path);
        AskProperty(file, zelProp_duration, L"zelProp_duration");
        AskProperty(file, zelProp_pcmDataSize, L"zelProp_pcmDataSize");
        PrintResult(L"ClosePcFile", file->ClosePcFile());
        // One version query per GetPcInfo, one check per property request.
        wprintf(L"this host's TvxSysInfo answered %ld time(s), TvxPropertyDefinition %ld time(s)\n", g_versionCalls,
            g_checkCalls);
    }
    if (file)
        file->Release();
    if (object)
        object->Release();
    // Revoke before CoUninitialize; the plug-in holds no host object between calls.
    if (propertyDefinitionCookie)
        CoRevokeClassObject(propertyDefinitionCookie);
    if (sysInfoCookie)
        CoRevokeClassObject(sysInfoCookie);
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
