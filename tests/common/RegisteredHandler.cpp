#include "RegisteredHandler.h"
#include "WinCom.h"
#include <shlwapi.h>

namespace {
const wchar_t kHandlerKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.xsq";
} // namespace

CLSID RegisteredHandlerClass()
{
    wchar_t text[64] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    CLSID clsid = GUID_NULL;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kHandlerKey, nullptr, RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS)
        CLSIDFromString(text, &clsid);
    return clsid;
}

HRESULT CreateRegisteredHandler(IPropertyStore** ppStore)
{
    *ppStore = nullptr;
    const CLSID clsid = RegisteredHandlerClass();
    if (IsEqualCLSID(clsid, GUID_NULL))
        return REGDB_E_CLASSNOTREG;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyStore, reinterpret_cast<void**>(ppStore));
}

HRESULT InitializeHandler(IStream* pStream, DWORD grfMode, IPropertyStore** ppStore)
{
    HRESULT hr = CreateRegisteredHandler(ppStore);
    win::CComPtr<IInitializeWithStream> init;
    if (SUCCEEDED(hr))
        hr = (*ppStore)->QueryInterface(IID_IInitializeWithStream, init.PutVoid());
    return SUCCEEDED(hr) ? init->Initialize(pStream, grfMode) : hr;
}

HRESULT OpenRegisteredHandler(const std::wstring& path, DWORD grfMode, IPropertyStore** ppStore,
    IStream* (*wrap)(IStream*))
{
    *ppStore = nullptr;
    win::CComPtr<IStream> file;
    HRESULT hr = SHCreateStreamOnFileEx(path.c_str(), grfMode, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, file.Put());
    if (FAILED(hr))
        return hr;
    win::CComPtr<IStream> stream;
    if (wrap)
        stream.Reset(wrap(file.Get()));
    else
        stream = std::move(file);
    return InitializeHandler(stream.Get(), grfMode, ppStore);
}
