#include "ComModule.h"
#include "ClassFactory.h"
#include "Registrar.h"
#include <oleauto.h>
#include <new>

namespace comlite {

CComModule g_module;

void CComModule::Init(const ObjectMapEntry* entry, HINSTANCE instance, const GUID* libid)
{
    m_pEntry = entry;
    m_hInstance = instance;
    m_pLibId = libid;
    InitializeCriticalSection(&m_csFactory);
    m_bInitialised = true;
}

void CComModule::Term()
{
    if (!m_bInitialised)
        return;
    if (m_pFactory) {
        m_pFactory->Release();
        m_pFactory = nullptr;
    }
    DeleteCriticalSection(&m_csFactory);
    m_bInitialised = false;
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!m_pEntry || !IsEqualCLSID(clsid, *m_pEntry->clsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    EnterCriticalSection(&m_csFactory);
    // The factory is made once and kept for the life of the module.
    if (!m_pFactory)
        m_pFactory = new (std::nothrow) CClassFactory(m_pEntry->createInstance);
    IClassFactory* factory = m_pFactory;
    LeaveCriticalSection(&m_csFactory);
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

HRESULT CComModule::GetModulePath(wchar_t* path, DWORD chars) const
{
    DWORD n = GetModuleFileNameW(m_hInstance, path, chars);
    if (n == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    if (n >= chars)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    return S_OK;
}

namespace {
// The type library embedded in the module file (resource TYPELIB 1).
HRESULT LoadOwnTypeLib(const wchar_t* path, ITypeLib** typeLib)
{
    return LoadTypeLibEx(path, REGKIND_NONE, typeLib);
}
} // namespace

HRESULT CComModule::RegisterServer()
{
    wchar_t path[MAX_PATH];
    HRESULT hr = GetModulePath(path, MAX_PATH);
    if (SUCCEEDED(hr))
        hr = CRegistrar::RunResource(m_hInstance, m_pEntry->registryResource, path, true);
    ITypeLib* typeLib = nullptr;
    if (SUCCEEDED(hr))
        hr = LoadOwnTypeLib(path, &typeLib);
    if (FAILED(hr))
        return hr;
    hr = RegisterTypeLib(typeLib, path, nullptr);
    typeLib->Release();
    return hr;
}

HRESULT CComModule::UnregisterServer()
{
    wchar_t path[MAX_PATH];
    HRESULT hr = GetModulePath(path, MAX_PATH);
    if (SUCCEEDED(hr))
        hr = CRegistrar::RunResource(m_hInstance, m_pEntry->registryResource, path, false);
    ITypeLib* typeLib = nullptr;
    if (SUCCEEDED(hr))
        hr = LoadOwnTypeLib(path, &typeLib);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attr = nullptr;
    hr = typeLib->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        typeLib->ReleaseTLibAttr(attr);
    }
    typeLib->Release();
    return hr;
}

} // namespace comlite
