/*
 * Loads up to two COM servers by path, takes a class factory from each through DllGetClassObject,
 * and makes plug-in and handler objects from those factories. Load has to succeed before Create,
 * and LoadHandler before CreateHandler, since both creators use the factory without testing it.
 * The fuzz exports picked up at load time then serve the coverage and crash calls, which fold the
 * two modules' answers into one map or one description. Objects made here run code inside the
 * DLLs, so they must be released before the target is destroyed.
 */
#include "FuzzTarget.h"
#include "HandlerClass.h"
#include "PluginTest.h"
#include "TestDir.h"

namespace {

template <class Fn>
Fn ExportOf(HMODULE hModule, const char* name)
{
    // The step through void* turns the FARPROC into an unrelated function pointer type without a
    // cast warning. An absent export comes back as null, which callers have to test.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hModule, name)));
}

} // namespace

bool CFuzzTarget::Module::Load(const std::wstring& dllPath, REFCLSID clsid, std::string& error)
{
    // From here on hModule stays set even when a later step fails, so Unload still frees the
    // library after a failed Load.
    hModule = LoadLibraryW(dllPath.c_str());
    if (!hModule) {
        error = "cannot load " + Wide2Utf8(dllPath) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto entry = ExportOf<GetClassObject>(hModule, "DllGetClassObject");
    if (!entry) {
        error = "no DllGetClassObject in " + Wide2Utf8(dllPath);
        return false;
    }
    // The three fuzz exports are optional: without them the pointers stay null and the module
    // still loads. The map's address is asked for once, and its counts are later read straight
    // from the module's memory.
    if (const auto coverage = ExportOf<ZelFuzzCoverageFn>(hModule, "ZelFuzzCoverage"))
        edges = coverage();
    resetEdges = ExportOf<ZelFuzzCoverageResetFn>(hModule, "ZelFuzzCoverageReset");
    describe = ExportOf<ZelFuzzHeapDescribeFn>(hModule, "ZelFuzzHeapDescribe");
    const HRESULT hr = entry(clsid, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr)) {
        char text[64];
        snprintf(text, sizeof text, "DllGetClassObject failed with 0x%08lX", static_cast<unsigned long>(hr));
        error = text;
        return false;
    }
    return true;
}

// Releasing the factory runs code in the DLL, so it has to come before FreeLibrary. The handle
// keeps its value afterwards, so this is to run once per module.
void CFuzzTarget::Module::Unload()
{
    // Every object is gone by now; releasing the factory lets the module go.
    factory.Reset();
    if (hModule)
        FreeLibrary(hModule);
}

CFuzzTarget::~CFuzzTarget()
{
    m_handler.Unload();
    m_plugin.Unload();
}

bool CFuzzTarget::Load(const std::wstring& dllPath, std::string& error)
{
    return m_plugin.Load(dllPath, CLSID_TvxPcXsq, error);
}

HRESULT CFuzzTarget::Create(CPluginObject& plugin)
{
    // When CreateInstance succeeds but QueryInterface fails, plugin.object stays set and the
    // caller's holder releases it.
    HRESULT hr = m_plugin.factory->CreateInstance(nullptr, IID_ITvxPcObject, plugin.object.PutVoid());
    if (SUCCEEDED(hr))
        hr = plugin.object->QueryInterface(IID_ITvxPcFile, plugin.file.PutVoid());
    return hr;
}

bool CFuzzTarget::LoadHandler(const std::wstring& dllPath, std::string& error)
{
    return m_handler.Load(dllPath, kXsqPropertyHandlerClass, error);
}

HRESULT CFuzzTarget::CreateHandler(win::CComPtr<IPropertyStore>& store)
{
    return m_handler.factory->CreateInstance(nullptr, IID_IPropertyStore, store.PutVoid());
}

const BYTE* CFuzzTarget::Edges() const
{
    // With one map or none there is nothing to merge, so the caller gets the plug-in's live map,
    // or null. With both maps it gets a snapshot in m_edges that the next call overwrites.
    if (!m_plugin.edges || !m_handler.edges)
        return m_plugin.edges;
    // Each module hashes its own blocks over the whole map: the handler's
    // go in shifted by half of it, counts adding up where two meet.
    m_edges.assign(m_plugin.edges, m_plugin.edges + kEdgeMapSize);
    for (DWORD i = 0; i < kEdgeMapSize; ++i) {
        // In a map of 8 entries, the handler's entry 5 would land at (5 + 4) % 8 = 1. Sums stop at
        // 255: 200 + 100 stays 255 instead of wrapping to 44, and 255 + 1 does not become 0, which
        // would look like an edge that did not run.
        BYTE& count = m_edges[(i + kEdgeMapSize / 2) % kEdgeMapSize];
        const unsigned sum = count + m_handler.edges[i];
        count = static_cast<BYTE>(sum > 0xFF ? 0xFF : sum);
    }
    return m_edges.data();
}

void CFuzzTarget::ResetEdges() const
{
    for (const Module* module : {&m_plugin, &m_handler}) {
        if (module->resetEdges)
            module->resetEdges();
    }
}

std::string CFuzzTarget::DescribeFault(const EXCEPTION_RECORD& record) const
{
    // A guard heap's own exception carries a pointer to its message as the first parameter, so
    // that text is the whole description.
    if (record.ExceptionCode == kGuardHeapMisuse && record.NumberParameters >= 1)
        return reinterpret_cast<const char*>(record.ExceptionInformation[0]);
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2)
        return std::string();
    // Windows stores the kind of access first (0 read, 1 write, 8 execute) and the touched address
    // second, hence the test for two parameters above.
    const ULONG_PTR kind = record.ExceptionInformation[0];
    const void* address = reinterpret_cast<const void*>(record.ExceptionInformation[1]);
    char text[320];
    snprintf(text, sizeof text, "%s %p", kind == 0 ? "reading" : kind == 1 ? "writing" : "executing", address);
    std::string description = text;
    // Each guard heap knows its own blocks only.
    for (const Module* module : {&m_plugin, &m_handler}) {
        if (!module->describe)
            continue;
        // The buffer is reused here, its first content being already copied to description. An
        // empty result means this heap has nothing to say about the address, and the next module
        // is asked.
        module->describe(address, text, sizeof text);
        if (text[0]) {
            description += std::string(module == &m_handler ? ", in the handler's DLL, " : ", ") + text;
            break;
        }
    }
    return description;
}

bool CFuzzTarget::PlantDefect(const std::string& name, std::string& error) const
{
    // The export is looked up at the moment of use, and in the plug-in alone, so Load must have
    // run. A DLL without the export and a name it refuses give different errors.
    const auto plant = ExportOf<ZelFuzzPlantDefectFn>(m_plugin.hModule, "ZelFuzzPlantDefect");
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

std::wstring CFuzzTarget::HandlerDllPath()
{
    return BinDir() + L"\\ZelXsqShellFuzz.dll";
}
