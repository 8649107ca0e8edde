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

TEST(LogMutex, TwoObjectsOfOneNameExcludeEachOther)
{
    const std::wstring name = UniqueName();
    CMutex first(name.c_str());
    struct Shared {
        const std::wstring* name;
        win::CHandle entered;
        win::CHandle release;
    } shared{&name, win::CHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        win::CHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    first.Lock();
    win::CHandle t(CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* s = static_cast<Shared*>(p);
            CMutex second(s->name->c_str());
            second.Lock();
            SetEvent(s->entered.Get());
            WaitForSingleObject(s->release.Get(), INFINITE);
            second.Unlock();
            return 0;
        },
        &shared, 0, nullptr));
    // The second object can only get in after the first lets go.
    EXPECT_EQ(WaitForSingleObject(shared.entered.Get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
    first.Unlock();
    EXPECT_EQ(WaitForSingleObject(shared.entered.Get(), INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    SetEvent(shared.release.Get());
    WaitForSingleObject(t.Get(), INFINITE);
    t.Reset();
    shared.entered.Reset();
    shared.release.Reset();
}

TEST(LogMutex, WaitThatRunsOutLocksWithoutTheMutexAndReleasesNothing)
{
    const std::wstring name = UniqueName();
    struct Holder {
        const std::wstring* name;
        win::CHandle taken;
        win::CHandle release;
    } holder{&name, win::CHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        win::CHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    // Mutexes are recursive per thread: the holder must be another thread.
    win::CHandle t(CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* h = static_cast<Holder*>(p);
            const win::CHandle m(CreateMutexW(nullptr, TRUE, h->name->c_str()));
            SetEvent(h->taken.Get());
            WaitForSingleObject(h->release.Get(), INFINITE);
            ReleaseMutex(m.Get());
            return 0;
        },
        &holder, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(holder.taken.Get(), INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    CMutex mutex(name.c_str(), 50);
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_EQ(mutex.Lock(), 0) << "nested in a lock without the mutex";
    EXPECT_EQ(mutex.Unlock(), 1);
    EXPECT_EQ(mutex.Unlock(), 0);
    SetEvent(holder.release.Get());
    WaitForSingleObject(t.Get(), INFINITE);
    EXPECT_EQ(mutex.Lock(), 1) << "the next lock takes the mutex once it is free";
    EXPECT_FALSE(FreeForOthers(name));
    mutex.Unlock();
    EXPECT_TRUE(FreeForOthers(name));
    t.Reset();
    holder.taken.Reset();
    holder.release.Reset();
}

} // namespace
