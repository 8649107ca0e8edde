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
        return false;
    }
    if (auto coverage = reinterpret_cast<ZelFuzzCoverageFn>(
            reinterpret_cast<void*>(GetProcAddress(m_hModule, "ZelFuzzCoverage"))))
        m_edges = coverage();
    m_resetEdges = reinterpret_cast<ZelFuzzCoverageResetFn>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "ZelFuzzCoverageReset")));
    m_describe = reinterpret_cast<ZelFuzzHeapDescribeFn>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "ZelFuzzHeapDescribe")));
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
    HRESULT hr = m_factory->CreateInstance(nullptr, IID_ITvxPcObject, plugin.object.PutVoid());
    if (SUCCEEDED(hr))
        hr = plugin.object->QueryInterface(IID_ITvxPcFile, plugin.file.PutVoid());
    return hr;
}

std::string CFuzzTarget::DescribeFault(const EXCEPTION_RECORD& record) const
{
    if (record.ExceptionCode == kGuardHeapMisuse && record.NumberParameters >= 1)
        return reinterpret_cast<const char*>(record.ExceptionInformation[0]);
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2)
        return std::string();
    const ULONG_PTR kind = record.ExceptionInformation[0];
    const void* address = reinterpret_cast<const void*>(record.ExceptionInformation[1]);
    char text[320];
    snprintf(text, sizeof text, "%s %p", kind == 0 ? "reading" : kind == 1 ? "writing" : "executing", address);
    std::string description = text;
    if (m_describe) {
        m_describe(address, text, sizeof text);
        if (text[0])
            description += std::string(", ") + text;
    }
    return description;
}

bool CFuzzTarget::PlantDefect(const std::string& name, std::string& error) const
{
    auto plant = reinterpret_cast<ZelFuzzPlantDefectFn>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "ZelFuzzPlantDefect")));
    if (!plant)
        error = "the DLL has no planted defects";
    else if (!plant(name.c_str()))
        error = "no planted defect \"" + name + "\" (tag-overread, slot-overread, use-after-free)";
    else
        return true;
    return false;
}

std::wstring CFuzzTarget::DefaultDllPath()
{
    return BinDir() + L"\\ZelXsqFuzz.dll";
}

std::wstring CFuzzTarget::PlantedDllPath()
{
    return BinDir() + L"\\ZelXsqFuzzPlanted.dll";
}
