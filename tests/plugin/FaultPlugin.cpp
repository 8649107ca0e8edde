#include "FaultPlugin.h"
#include "TestDir.h"
#include <gtest/gtest.h>

namespace {

template <class Fn>
Fn Proc(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

CFaultPlugin::CFaultPlugin() : m_module(LoadLibraryW((BinDir() + L"\\ZelXsqFault.dll").c_str())) {}

// The interfaces go before the module that implements them (members go in
// the reverse order they are declared in).
CFaultPlugin::~CFaultPlugin()
{
    // The switch is turned off before the members release their interfaces, so that clean-up does
    // not run with failing allocations.
    if (m_module)
        StopFailing();
}

CFaultPlugin::GetClassObjectFn CFaultPlugin::GetClassObject() const
{
    return Proc<GetClassObjectFn>(m_module.Get(), "DllGetClassObject");
}

CFaultPlugin::ModuleFn CFaultPlugin::Export(const char* name) const
{
    return Proc<ModuleFn>(m_module.Get(), name);
}

// Made on the first call and kept. After a failure the pointer is still null, so the next call
// tries again.
IClassFactory* CFaultPlugin::Factory()
{
    if (!m_factory)
        GetClassObject()(CLSID_TvxPcXsq, IID_IClassFactory, m_factory.PutVoid());
    return m_factory.Get();
}

ITvxPcObject2* CFaultPlugin::Object()
{
    if (!m_object && Factory())
        m_factory->CreateInstance(nullptr, IID_ITvxPcObject2, m_object.PutVoid());
    return m_object.Get();
}

ITvxPcFile* CFaultPlugin::File()
{
    if (!m_file && Object())
        m_object->QueryInterface(IID_ITvxPcFile, m_file.PutVoid());
    return m_file.Get();
}

void CFaultPlugin::FailAllocationsAfter(LONG allowed) const
{
    Proc<void(WINAPI*)(LONG)>(m_module.Get(), "ZelFaultFailAllocations")(allowed);
}

void CFaultPlugin::StopFailing() const
{
    FailAllocationsAfter(-1);
}

LONG CFaultPlugin::FailedAllocations() const
{
    return Proc<LONG(WINAPI*)()>(m_module.Get(), "ZelFaultFailedAllocations")();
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
    // Armed only after prepare, so that what prepare allocates neither fails nor counts. A
    // negative value leaves the switch alone.
    if (allowed >= 0)
        plugin.FailAllocationsAfter(allowed);
    run.hr = c.call(plugin);
    run.failed = plugin.FailedAllocations();
    plugin.StopFailing();
    return run;
}

// For an entry that gives up at its first failed allocation and normally makes three, the runs
// allowing 0, 1 and 2 fail, the run allowing 3 meets no failure, and the answer is 3.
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
        // FAILED() keeps the default S_OK of `documented` from counting as a permitted answer, so
        // an entry cannot report success for a failure unless success is its usual result.
        EXPECT_TRUE(run.hr == E_OUTOFMEMORY || run.hr == usual || (FAILED(c.documented) && run.hr == c.documented))
            << c.name << " with allocation " << allowed + 1 << " failing answered 0x" << std::hex << run.hr
            << " (usually 0x" << usual << ")";
    }
    ADD_FAILURE() << c.name << " still allocates after " << kMostAllocations << " allocations";
    return reached;
}
