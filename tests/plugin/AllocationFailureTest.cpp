// Every COM entry point of the plug-in with its allocations failing, one
// after another from the first: each answers E_OUTOFMEMORY or the answer it
// gives with memory to spare, never lets an exception into the host, and the
// module works again once memory is back. Driven through the test build
// ZelXsqFault.dll, whose operator new fails on request.
#include "FaultPlugin.h"
#include "NamedCase.h"
#include "PluginTest.h"
#include "TestDir.h"
#include "WinVariant.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace {

// The sample every per-file case opens, written again before each run.
std::wstring g_sample;

// Two cases change the file, so rewriting it gives every run the same frames and payload to start
// from.
void WriteSample()
{
    // The title has 36 characters, more than a std::string keeps inline, so copying it into one
    // must allocate and can fail.
    CXsqBuilder()
        .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "A title long enough to need the heap"))
        .AddFrame(CXsqBuilder::AnsiFrame("TPE1", "An artist"))
        .PayloadPattern(4096)
        .WriteTo(g_sample);
}

// Returns void because ASSERT_EQ leaves the function with a plain return. The sample is written
// first, so the plug-in opens the fresh copy.
void Open(CFaultPlugin& p, long flag)
{
    WriteSample();
    CTestBstr name(g_sample);
    ASSERT_EQ(p.File()->OpenPcFile(name.Get(), flag), S_OK);
}

void OpenReadOnly(CFaultPlugin& p) { Open(p, zelOpen_readOnly); }
void OpenReadWrite(CFaultPlugin& p) { Open(p, zelOpen_readWrite); }
// A missing interface is reported here as a failed assertion, before a case calls through the
// pointer.
void MakeObject(CFaultPlugin& p) { ASSERT_NE(p.File(), nullptr); }
void MakeFactory(CFaultPlugin& p) { ASSERT_NE(p.Factory(), nullptr); }

// By reference: the pointer is read after the call beside it has filled it in.
HRESULT Released(HRESULT hr, IUnknown* const& unknown)
{
    // A failed call leaves the caller's pointer null, and then there is nothing to release.
    if (unknown)
        unknown->Release();
    return hr;
}

// The answer of CreateInstance; what it made is released again.
HRESULT Created(IClassFactory* factory, IUnknown* outer, REFIID iid)
{
    IUnknown* made = nullptr;
    // The outer object is null in one case and the factory itself in the aggregation case, which
    // asks for IID_IUnknown as COM requires of an aggregated creation.
    return Released(factory->CreateInstance(outer, iid, reinterpret_cast<void**>(&made)), made);
}

// The answer of QueryInterface; what it gave is released again.
HRESULT Queried(IUnknown* from, REFIID iid)
{
    IUnknown* got = nullptr;
    return Released(from->QueryInterface(iid, reinterpret_cast<void**>(&got)), got);
}

// Count and values are references for the same reason as in Released: the call that fills them is
// an argument of this one, and arguments have no fixed order.
HRESULT FreedVariants(HRESULT hr, const long& count, VARIANT* const& values)
{
    // The values are ours to free only after success; after a failure they are left alone.
    if (SUCCEEDED(hr))
        FreeVariants(values, count);
    return hr;
}

// Each row holds a test name, a function that prepares the plug-in (or nullptr), and the call
// whose HRESULT is judged. The two rows that write the file also name ZEL_E_WRITE_FAILED. A call
// runs many times, so it must give back whatever it receives.
const CEntryCase kCases[] = {
    {"DllGetClassObject", nullptr,
        [](CFaultPlugin& p) {
            // Declared as IUnknown* and not IClassFactory*: another pointer type would bind
            // Released's reference to a converted temporary, which could still hold null when it
            // is read.
            IUnknown* factory = nullptr;
            return Released(p.GetClassObject()(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                factory);
        }},
    {"DllCanUnloadNow", nullptr, [](CFaultPlugin& p) { return p.Export("DllCanUnloadNow")(); }},
    {"ClassFactoryCreateInstance", MakeFactory,
        [](CFaultPlugin& p) { return Created(p.Factory(), nullptr, IID_ITvxPcObject); }},
    {"ClassFactoryCreateAggregated", MakeFactory,
        [](CFaultPlugin& p) { return Created(p.Factory(), p.Factory(), IID_IUnknown); }},
    {"ClassFactoryQueryInterface", MakeFactory,
        [](CFaultPlugin& p) { return Queried(p.Factory(), IID_IClassFactory); }},
    {"ClassFactoryLockServer", MakeFactory,
        [](CFaultPlugin& p) {
            const HRESULT hr = p.Factory()->LockServer(TRUE);
            // The lock is undone so that it does not keep the module in use for later runs. When
            // locking fails there is nothing to undo, and that failure is the answer.
            return SUCCEEDED(hr) ? p.Factory()->LockServer(FALSE) : hr;
        }},
    {"QueryInterface", MakeObject, [](CFaultPlugin& p) { return Queried(p.Object(), IID_ITvxPcFile); }},
    {"GetPcInfo", MakeObject,
        [](CFaultPlugin& p) {
            // Starts null because FreePcInfo is called whatever the result was.
            _ZEL_PCINFO* info = nullptr;
            const HRESULT hr = p.Object()->GetPcInfo(&info);
            FreePcInfo(info);
            return hr;
        }},
    {"GetPcInfoNull", MakeObject, [](CFaultPlugin& p) { return p.Object()->GetPcInfo(nullptr); }},
    {"GetFormatInfo", MakeObject,
        [](CFaultPlugin& p) {
            long count = 0;
            _ZEL_FORMATINFO* formats = nullptr;
            const HRESULT hr = p.Object()->GetFormatInfo(&count, &formats);
            FreeFormatInfo(formats, count);
            return hr;
        }},
    {"GetFormatInfoNullCount", MakeObject,
        [](CFaultPlugin& p) {
            _ZEL_FORMATINFO* formats = nullptr;
            return p.Object()->GetFormatInfo(nullptr, &formats);
        }},
    {"CanRead", MakeObject,
        [](CFaultPlugin& p) {
            // MakeObject writes no file, so the case writes the sample itself.
            WriteSample();
            CTestBstr name(g_sample);
            long answer = 0;
            return p.Object()->CanRead(name.Get(), &answer);
        }},
    {"CanReadMissingFile", MakeObject,
        [](CFaultPlugin& p) {
            // Gives sample.xsq.missing.xsq, a file that is never written but still carries the
            // usual extension.
            CTestBstr name(g_sample + L".missing.xsq");
            long answer = 0;
            return p.Object()->CanRead(name.Get(), &answer);
        }},
    {"CanPlay", MakeObject, [](CFaultPlugin& p) { return p.Object()->CanPlay(nullptr, nullptr); }},
    {"Init", MakeObject, [](CFaultPlugin& p) { return p.Object()->Init(0); }},
    {"OpenPcFileReadOnly", MakeObject,
        [](CFaultPlugin& p) {
            WriteSample();
            CTestBstr name(g_sample);
            return p.File()->OpenPcFile(name.Get(), zelOpen_readOnly);
        }},
    {"OpenPcFileReadWrite", MakeObject,
        [](CFaultPlugin& p) {
            WriteSample();
            CTestBstr name(g_sample);
            return p.File()->OpenPcFile(name.Get(), zelOpen_readWrite);
        }},
    {"ClosePcFile", OpenReadOnly, [](CFaultPlugin& p) { return p.File()->ClosePcFile(); }},
    {"GetPropertyCount", OpenReadOnly,
        [](CFaultPlugin& p) {
            long count = 0;
            return p.File()->GetPropertyCount(&count);
        }},
    {"GetPropertyByIdTitle", OpenReadOnly,
        [](CFaultPlugin& p) {
            long count = 0;
            VARIANT* values = nullptr;
            return FreedVariants(p.File()->GetPropertyById(zelProp_title, &count, &values), count, values);
        }},
    {"GetPropertyByIdDuration", OpenReadOnly,
        [](CFaultPlugin& p) {
            long count = 0;
            VARIANT* values = nullptr;
            return FreedVariants(p.File()->GetPropertyById(zelProp_duration, &count, &values), count, values);
        }},
    {"GetPropertyByIndex", OpenReadOnly,
        [](CFaultPlugin& p) {
            // The id is received but not checked; only the HRESULT counts here.
            long id = 0, count = 0;
            VARIANT* values = nullptr;
            return FreedVariants(p.File()->GetPropertyByIndex(0, &id, &count, &values), count, values);
        }},
    {"GetFileInfo", OpenReadOnly,
        [](CFaultPlugin& p) {
            _ZEL_TRACKINFO* info = nullptr;
            const HRESULT hr = p.File()->GetFileInfo(&info);
            FreeTrackInfo(info);
            return hr;
        }},
    {"PutPropertyByIdTitle", OpenReadWrite,
        [](CFaultPlugin& p) {
            win::CVariant value;
            value->vt = VT_BSTR;
            // With 44 characters against the sample's 36, the new title is longer than the one it
            // replaces. SysAllocString does not use operator new, so the armed failures do not
            // touch it.
            value->bstrVal = SysAllocString(L"Another title, longer than the first one was");
            return p.File()->PutPropertyById(zelProp_title, 1, value.Get());
        },
        ZEL_E_WRITE_FAILED},
    {"PutFileInfo", OpenReadWrite,
        [](CFaultPlugin& p) {
            // The record only borrows these strings, so they must outlive the PutFileInfo call,
            // and the record is not passed to FreeTrackInfo.
            const CTestBstr title(L"A title from the track record"), album(L"An album");
            _ZEL_TRACKINFO info = {};
            info.m_Size = sizeof(info);
            info.m_title = title.Get();
            info.m_album = album.Get();
            return p.File()->PutFileInfo(&info);
        },
        ZEL_E_WRITE_FAILED},
};

class AllocationFailure : public TempDirTest, public ::testing::WithParamInterface<CEntryCase> {
protected:
    void SetUp() override { g_sample = m_dir.File(L"sample.xsq"); }
};

TEST_P(AllocationFailure, EntryAnswersOutOfMemoryOrItsUsualResultAndWorksAgain)
{
    // The count is printed and not asserted here, so an entry that allocates nothing may report 0.
    const int reached = SweepAllocationFailures(GetParam());
    std::printf("%s: %d runs met a failed allocation\n", GetParam().name, reached);
}

INSTANTIATE_TEST_SUITE_P(Entries, AllocationFailure, ::testing::ValuesIn(kCases), CaseName());

// A failure after the file is open, with the module kept loaded from one run
// to the next (a fresh load per run would let its unloading close a handle
// the track kept): each failed open leaves no handle on the file, and the
// same track opens it again at once.
struct COpenMode : CNamedCase<> {
    long flag;
};

// Nobody, the plug-in included, holds a handle on the file: it opens with
// no sharing at all.
bool NoHandleOn(const std::wstring& path)
{
    const win::CFileHandle probe(
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return probe.IsValid();
}

class AllocationFailureInOneLoad : public TempDirTest, public ::testing::WithParamInterface<COpenMode> {
protected:
    void SetUp() override { g_sample = m_dir.File(L"sample.xsq"); }
};

TEST_P(AllocationFailureInOneLoad, FailedOpenLeavesNoHandleAndTheTrackOpensAgain)
{
    WriteSample();
    CFaultPlugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    ITvxPcFile* file = plugin.File();
    ASSERT_NE(file, nullptr);
    const CTestBstr name(g_sample);
    int failedOpens = 0;
    for (LONG allowed = 0; allowed <= kMostAllocations; ++allowed) {
        plugin.FailAllocationsAfter(allowed);
        const HRESULT hr = file->OpenPcFile(name.Get(), GetParam().flag);
        const LONG failed = plugin.FailedAllocations();
        plugin.StopFailing();
        if (SUCCEEDED(hr)) {
            ASSERT_EQ(file->ClosePcFile(), S_OK);
            if (failed == 0) {
                std::printf("%s: %d opens failed for want of memory\n", GetParam().name, failedOpens);
                return;
            }
            continue;
        }
        ++failedOpens;
        EXPECT_TRUE(NoHandleOn(g_sample)) << "a handle is left after allocation " << allowed + 1 << " failed (0x"
                                          << std::hex << hr << ")";
        ASSERT_EQ(file->OpenPcFile(name.Get(), GetParam().flag), S_OK)
            << "the track does not open again after allocation " << allowed + 1 << " failed";
        ASSERT_EQ(file->ClosePcFile(), S_OK);
    }
    ADD_FAILURE() << "the open still allocates after " << kMostAllocations << " allocations";
}

const COpenMode kOpenModes[] = {{"ReadOnly", zelOpen_readOnly}, {"ReadWrite", zelOpen_readWrite}};

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailureInOneLoad, ::testing::ValuesIn(kOpenModes), CaseName());

// The first entry into a fresh load builds the log systems; when that runs out
// of memory the module goes on without a log, and builds them at the next
// entry (the configuration beside the host is covered in the log tests).
TEST(AllocationFailureStartUp, FirstEntryWithoutMemoryLeavesTheNextOneWorking)
{
    // Each turn allows one more allocation. If the start-up made 12, turns 0 to 11 would meet a
    // failure and turn 12 would be the first without one, which ends the test.
    for (LONG allowed = 0; allowed < 200; ++allowed) {
        // A new load every turn, since only the first entry into a load runs the start-up.
        CFaultPlugin plugin;
        ASSERT_TRUE(plugin.Loaded());
        plugin.FailAllocationsAfter(allowed);
        const HRESULT first = plugin.Export("DllCanUnloadNow")();
        // Read before StopFailing, because the count runs from the last arming.
        const LONG failed = plugin.FailedAllocations();
        plugin.StopFailing();
        // These are the two ordinary answers of DllCanUnloadNow; unlike in the table,
        // E_OUTOFMEMORY is not accepted.
        EXPECT_TRUE(first == S_OK || first == S_FALSE) << "allowed " << allowed;
        ASSERT_NE(plugin.Object(), nullptr) << "allowed " << allowed;
        long count = 0;
        _ZEL_FORMATINFO* formats = nullptr;
        EXPECT_EQ(plugin.Object()->GetFormatInfo(&count, &formats), S_OK);
        FreeFormatInfo(formats, count);
        // Tested last, so the turn with enough memory has passed the same checks as the others.
        if (failed == 0)
            return;
    }
    ADD_FAILURE() << "the start-up still allocates after 200 allocations";
}

} // namespace
