// The machine-wide mutex: its nesting count per object, that a stray Unlock
// cannot switch the exclusion off, and that a bounded wait that runs out
// leaves nothing to release.
#include "Mutex.h"
#include "MutexProbe.h"
#include "WinHandles.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using qxLogSys::Common::CMutex;

std::wstring UniqueName()
{
    static LONG counter = 0;
    return L"Local\\zel-log-mutex-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(InterlockedIncrement(&counter));
}

// Whether another thread could take the mutex right now.
bool FreeForOthers(const std::wstring& name)
{
    const DWORD wait = ProbeMutexFromOtherThread(name);
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

TEST(LogMutex, OnlyTheOutermostLockAndUnlockTakeAndReleaseTheMutex)
{
    const std::wstring name = UniqueName();
    CMutex mutex(name.c_str());
    ASSERT_TRUE(mutex.HasHandle());
    EXPECT_TRUE(FreeForOthers(name));
    EXPECT_EQ(mutex.Lock(), 1);
    EXPECT_FALSE(FreeForOthers(name));
    EXPECT_EQ(mutex.Lock(), 1);
    EXPECT_EQ(mutex.GetNesting(), 2);
    EXPECT_EQ(mutex.Unlock(), 1);
    EXPECT_FALSE(FreeForOthers(name)) << "still nested";
    EXPECT_EQ(mutex.Unlock(), 0);
    EXPECT_TRUE(FreeForOthers(name));
}

TEST(LogMutex, UnlockWithoutLockLeavesTheNextLockExclusive)
{
    const std::wstring name = UniqueName();
    CMutex mutex(name.c_str());
    EXPECT_EQ(mutex.Unlock(), 0);
    EXPECT_EQ(mutex.GetNesting(), 0);
    mutex.Lock();
    EXPECT_FALSE(FreeForOthers(name)) << "the lock after a stray unlock must wait for the mutex";
    mutex.Unlock();
    EXPECT_TRUE(FreeForOthers(name));
}

// Another thread that takes the mutex `name` the way `hold` does, sets
// Taken() once it has it and lets go on Release(), which waits for its end.
// Mutexes are recursive per thread: only another thread can hold one against
// the test.
class CHolderThread {
public:
    using Hold = void (*)(CHolderThread& holder);

    CHolderThread(const std::wstring& name, Hold hold)
        : m_name(name), m_hold(hold), m_taken(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread(CreateThread(nullptr, 0, Body, this, 0, nullptr))
    {
    }
    ~CHolderThread() { Release(); }
    CHolderThread(const CHolderThread&) = delete;
    CHolderThread& operator=(const CHolderThread&) = delete;

    HANDLE Taken() const { return m_taken.Get(); }
    void Release()
    {
        SetEvent(m_release.Get());
        WaitForSingleObject(m_thread.Get(), INFINITE);
    }

    // For `hold`, on the holding thread.
    const std::wstring& Name() const { return m_name; }
    void SayTaken() { SetEvent(m_taken.Get()); }
    void AwaitRelease() { WaitForSingleObject(m_release.Get(), INFINITE); }

private:
    static DWORD WINAPI Body(void* self)
    {
        auto* holder = static_cast<CHolderThread*>(self);
        holder->m_hold(*holder);
        return 0;
    }

    const std::wstring m_name;
    const Hold m_hold;
    win::CHandle m_taken;
    win::CHandle m_release;
    win::CHandle m_thread;
};

TEST(LogMutex, TwoObjectsOfOneNameExcludeEachOther)
{
    const std::wstring name = UniqueName();
    CMutex first(name.c_str());
    first.Lock();
    CHolderThread second(name, [](CHolderThread& holder) {
        CMutex mutex(holder.Name().c_str());
        mutex.Lock();
        holder.SayTaken();
        holder.AwaitRelease();
        mutex.Unlock();
    });
    // The second object can only get in after the first lets go.
    EXPECT_EQ(WaitForSingleObject(second.Taken(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
    first.Unlock();
    EXPECT_EQ(WaitForSingleObject(second.Taken(), INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    second.Release();
}

TEST(LogMutex, WaitThatRunsOutLocksWithoutTheMutexAndReleasesNothing)
{
    const std::wstring name = UniqueName();
    CHolderThread holder(name, [](CHolderThread& self) {
        const win::CHandle m(CreateMutexW(nullptr, TRUE, self.Name().c_str()));
        self.SayTaken();
        self.AwaitRelease();
        ReleaseMutex(m.Get());
    });
    ASSERT_EQ(WaitForSingleObject(holder.Taken(), INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    CMutex mutex(name.c_str(), 50);
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_EQ(mutex.Lock(), 0) << "nested in a lock without the mutex";
    EXPECT_EQ(mutex.Unlock(), 1);
    EXPECT_EQ(mutex.Unlock(), 0);
    holder.Release();
    EXPECT_EQ(mutex.Lock(), 1) << "the next lock takes the mutex once it is free";
    EXPECT_FALSE(FreeForOthers(name));
    mutex.Unlock();
    EXPECT_TRUE(FreeForOthers(name));
}

} // namespace
