// Many cycles of the host's whole sequence, writes and failing calls
// included: private bytes, handles, COM objects and task-memory blocks come
// back to where they started. ZEL_LEAK_CYCLES sets the number of cycles
// (tools/leaks runs 100,000); the suite runs a few thousand.
#include "CountingHost.h"
#include "HostCycle.h"
#include "NamedCase.h"
#include "PluginTest.h"
#include "ProcessFigures.h"
#include "SweepTarget.h"
#include "TaskMemoryCounter.h"
#include "TestDir.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const long kDefaultCycles = 2000;
// Cycles before the first figures: DLLs, the log system and the error log
// are set up by the first ones.
const long kWarmUpCycles = 100;
// What may differ without a leak: heap pages kept by the allocators, a
// handle or two Wine opens lazily, strings in the BSTR cache.
const SIZE_T kMemorySlack = 256 * 1024;
const long kHandleSlack = 2;
const long kBlockSlack = 16;

long Cycles()
{
    const char* text = std::getenv("ZEL_LEAK_CYCLES");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : kDefaultCycles;
}

class Leaks : public TempDirTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CTaskMemoryCounter::Start()) << "COM refused the malloc spy";
        m_host.reset(new CCountingHost());
        ASSERT_TRUE(m_host->Registered()) << "the counting host objects could not be registered";
    }

    std::unique_ptr<CCountingHost> m_host;
};

TEST_F(Leaks, HostCyclesReturnToTheStartingFigures)
{
    const long cycles = Cycles();
    CHostCycle cycle(m_dir.Path());
    ASSERT_TRUE(cycle.Run(kWarmUpCycles)) << cycle.Failure();
    const long createdBefore = CCountingHost::CreatedObjects();
    const CProcessFigures start;
    ASSERT_TRUE(cycle.Run(cycles)) << cycle.Failure();
    const CProcessFigures end;

    std::printf("leaks: start after %ld warm-up cycles: %s\n", kWarmUpCycles, start.Describe().c_str());
    std::printf("leaks: end after %ld more cycles:      %s\n", cycles, end.Describe().c_str());
    std::printf("leaks: change: private bytes %+lld, handles %+ld, COM objects %+ld, task-memory blocks %+ld;"
                " host objects created %ld\n",
        static_cast<long long>(end.PrivateBytes()) - static_cast<long long>(start.PrivateBytes()),
        end.Handles() - start.Handles(), end.ComObjects() - start.ComObjects(), end.TaskBlocks() - start.TaskBlocks(),
        CCountingHost::CreatedObjects() - createdBefore);
    std::fflush(stdout);

    // The plug-in really asked the counting host objects, about 18 a cycle.
    EXPECT_GE(CCountingHost::CreatedObjects() - createdBefore, cycles * 14);
    EXPECT_EQ(start.ComObjects(), 0);
    EXPECT_EQ(end.ComObjects(), 0);
    EXPECT_LE(end.Handles(), start.Handles() + kHandleSlack);
    EXPECT_LE(end.PrivateBytes(), start.PrivateBytes() + kMemorySlack);
    EXPECT_LE(end.TaskBlocks(), start.TaskBlocks() + kBlockSlack);
}

enum LastReference { kLastFile,
    kLastObject2,
    kLastUnknown,
    kLastDefault };

struct ReleaseCase : CNamedCase<> {
    long flag;
    LastReference last;
};

const ReleaseCase kReleaseCases[] = {
    {"ReadOnlyThroughFile", zelOpen_readOnly, kLastFile},
    {"ReadWriteThroughFile", zelOpen_readWrite, kLastFile},
    {"ReadOnlyThroughObject2", zelOpen_readOnly, kLastObject2},
    {"ReadWriteThroughObject2", zelOpen_readWrite, kLastObject2},
    {"ReadOnlyThroughIUnknown", zelOpen_readOnly, kLastUnknown},
    {"ReadWriteThroughIUnknown", zelOpen_readWrite, kLastUnknown},
    {"ReadOnlyThroughDefaultInterface", zelOpen_readOnly, kLastDefault},
    {"ReadWriteThroughDefaultInterface", zelOpen_readWrite, kLastDefault},
};

class LastRelease : public Leaks, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    // Opens the song on a new object and lets go of every reference but the
    // one the case names, which is returned.
    IUnknown* OpenAndKeepOne(const std::wstring& path, long flag, LastReference last)
    {
        const IID* iids[] = {&IID_ITvxPcFile, &IID_ITvxPcObject2, &IID_IUnknown, &IID_ITvxPcXsq};
        ITvxPcFile* file = CreatePlugin<ITvxPcFile>(IID_ITvxPcFile);
        if (!file)
            return nullptr;
        CTestBstr name(path);
        EXPECT_EQ(file->OpenPcFile(name.Get(), flag), S_OK);
        IUnknown* kept = nullptr;
        EXPECT_EQ(file->QueryInterface(*iids[last], reinterpret_cast<void**>(&kept)), S_OK);
        file->Release();
        return kept;
    }
};

TEST_P(LastRelease, WithAFileOpenClosesItsHandle)
{
    const ReleaseCase& c = GetParam();
    const std::wstring path = m_dir.File(L"song.xsq");
    ASSERT_TRUE(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Song")).PayloadPattern(500).WriteTo(path));
    // Once through, so what the first object sets up for good is not counted.
    IUnknown* first = OpenAndKeepOne(path, c.flag, c.last);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Release(), 0u);

    const long handlesBefore = CProcessFigures::CountHandles();
    IUnknown* kept = OpenAndKeepOne(path, c.flag, c.last);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(CProcessFigures::CountHandles(), handlesBefore + 1) << "the open file is one handle";
    EXPECT_FALSE(win::CFileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)).IsValid())
        << "the file should be held while the object lives";
    EXPECT_FALSE(CProcessFigures::IsPluginUnloadable());

    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(CProcessFigures::CountHandles(), handlesBefore);
    EXPECT_TRUE(win::CFileHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                     nullptr))
                    .IsValid())
        << "an exclusive open must work once the last reference is gone";
    EXPECT_TRUE(CProcessFigures::IsPluginUnloadable());
    EXPECT_EQ(CCountingHost::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LastRelease, ::testing::ValuesIn(kReleaseCases), CaseName());

} // namespace
