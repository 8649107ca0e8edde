/*
 * Loads the plug-in DLL and creates its objects through the class factory. Load calls the DLL's
 * DllGetClassObject directly, so the class need not be registered with COM. Load must have
 * succeeded before Create is called, because Create works through the factory that Load stored.
 */
#include "FuzzTarget.h"
#include "PluginTest.h"
#include "TestDir.h"

CFuzzTarget::~CFuzzTarget()
{
    // Every object is gone by now; releasing the factory lets the module go.
    m_factory.Reset();
    if (m_hModule)
        FreeLibrary(m_hModule);
}

bool CFuzzTarget::Load(const std::wstring& dllPath, std::string& error)
{
    m_hModule = LoadLibraryW(dllPath.c_str());
    if (!m_hModule) {
        error = "cannot load " + Wide2Utf8(dllPath) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto entry = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
    if (!entry) {
        error = "no DllGetClassObject in " + Wide2Utf8(dllPath);
        // The module stays loaded after this failure, and the destructor frees it.
        return false;
    }
    const HRESULT hr = entry(CLSID_TvxPcXsq, IID_IClassFactory, m_factory.PutVoid());
    if (FAILED(hr)) {
        char text[64];
        snprintf(text, sizeof text, "DllGetClassObject failed with 0x%08lX", static_cast<unsigned long>(hr));
        error = text;
        return false;
    }
    return true;
}

HRESULT CFuzzTarget::Create(CPluginObject& plugin)
{
    // The object comes first and is then asked for its file interface. If only the second step
    // fails, `plugin.object` is still set and the caller gets the error.
    HRESULT hr = m_factory->CreateInstance(nullptr, IID_ITvxPcObject, plugin.object.PutVoid());
    if (SUCCEEDED(hr))
        hr = plugin.object->QueryInterface(IID_ITvxPcFile, plugin.file.PutVoid());
    return hr;
}

std::wstring CFuzzTarget::DefaultDllPath()
{
    return BinDir() + L"\\ZelXsqFuzz.dll";
}
