#include "FaultPlugin.h"
#include "TestDir.h"
#include <gtest/gtest.h>

namespace {

// More allocations than any entry point makes with memory to spare.
const LONG kMostAllocations = 400;

template <class Fn>
Fn Proc(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

CFaultPlugin::CFaultPlugin() : m_module(LoadLibraryW((BinDir() + L"\\ZelXsqFault.dll").c_str())) {}

CFaultPlugin::~CFaultPlugin()
{
    if (!m_module)
        return;
    StopFailing();
    if (m_file)
        m_file->Release();
    if (m_object)
        m_object->Release();
    if (m_factory)
        m_factory->Release();
    FreeLibrary(m_module);
}

CFaultPlugin::GetClassObjectFn CFaultPlugin::GetClassObject() const
{
    return Proc<GetClassObjectFn>(m_module, "DllGetClassObject");
}

CFaultPlugin::ModuleFn CFaultPlugin::Export(const char* name) const
{
    return Proc<ModuleFn>(m_module, name);
}

IClassFactory* CFaultPlugin::Factory()
{
    if (!m_factory)
        GetClassObject()(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&m_factory));
    return m_factory;
}

ITvxPcObject2* CFaultPlugin::Object()
{
    if (!m_object && Factory())
        m_factory->CreateInstance(nullptr, IID_ITvxPcObject2, reinterpret_cast<void**>(&m_object));
    return m_object;
}

ITvxPcFile* CFaultPlugin::File()
{
    if (!m_file && Object())
        m_object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&m_file));
    return m_file;
}

void CFaultPlugin::FailAllocationsAfter(LONG allowed) const
{
    Proc<void(WINAPI*)(LONG)>(m_module, "ZelFaultFailAllocations")(allowed);
}

void CFaultPlugin::StopFailing() const
{
    FailAllocationsAfter(-1);
}

LONG CFaultPlugin::FailedAllocations() const
{
    return Proc<LONG(WINAPI*)()>(m_module, "ZelFaultFailedAllocations")();
}

void PrintTo(const CEntryCase& c, std::ostream* os)
{
    *os << c.name;
}

CEntryRun RunEntry(const CEntryCase& c, LONG allowed)
{
    CEntryRun run;
    CFaultPlugin plugin;
    EXPECT_TRUE(plugin.Loaded()) << "ZelXsqFault.dll does not load";
    if (!plugin.Loaded())
        return run;
    if (c.prepare)
        c.prepare(plugin);
    if (allowed >= 0)
        plugin.FailAllocationsAfter(allowed);
    run.hr = c.call(plugin);
    run.failed = plugin.FailedAllocations();
    plugin.StopFailing();
    return run;
}

int SweepAllocationFailures(const CEntryCase& c)
{
    const HRESULT usual = RunEntry(c, -1).hr;
    int reached = 0;
    for (LONG allowed = 0; allowed <= kMostAllocations; ++allowed) {
        const CEntryRun run = RunEntry(c, allowed);
        if (run.failed == 0) {
            EXPECT_EQ(run.hr, usual) << c.name << " with every allocation passing";
            return reached;
        }
        ++reached;
        EXPECT_TRUE(run.hr == E_OUTOFMEMORY || run.hr == usual || (FAILED(c.documented) && run.hr == c.documented))
            << c.name << " with allocation " << allowed + 1 << " failing answered 0x" << std::hex << run.hr
            << " (usually 0x" << usual << ")";
    }
    ADD_FAILURE() << c.name << " still allocates after " << kMostAllocations << " allocations";
    return reached;
}
