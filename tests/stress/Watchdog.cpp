/*
 * Runs a thread that polls the call slots about every 200 ms and ends the process when one stays
 * busy past the bound. Finishing sets a second deadline of the same length, and Stop ends the
 * polling. Clock and slots are only referred to, so both must outlive the watchdog.
 */
#include "Watchdog.h"
#include "HostCalls.h"
#include <cstdio>

CWatchdog::CWatchdog(const CStressClock& clock, std::vector<CThreadSlot*> slots, unsigned boundSeconds)
    : m_clock(clock), m_slots(std::move(slots)), m_boundMicros(boundSeconds * 1000000u)
{
    m_thread = std::thread([this] { Watch(); });
}

CWatchdog::~CWatchdog()
{
    Stop();
}

void CWatchdog::Finishing()
{
    m_finishingSince = m_clock.Micros();
    m_finishing = true;
}

void CWatchdog::Stop()
{
    // Watch looks at the flag between sleeps, so the join can wait for about one sleep. After a
    // first Stop the destructor's call finds nothing to join.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CWatchdog::Watch()
{
    while (!m_stop.load()) {
        Sleep(200);
        for (CThreadSlot* slot : m_slots) {
            // The start first: a call that begins after it was read only
            // makes the time look shorter.
            const uint32_t since = slot->since.load();
            const bool busy = slot->busy.load();
            if (busy && static_cast<int32_t>(m_clock.Micros() - since) > static_cast<int32_t>(m_boundMicros))
                Bite("a call has not returned within the bound");
        }
        const uint32_t since = m_finishingSince.load();
        if (m_finishing.load() && static_cast<int32_t>(m_clock.Micros() - since) > static_cast<int32_t>(m_boundMicros))
            Bite("the threads did not finish within the bound after the run was stopped");
    }
}

void CWatchdog::Bite(const char* why)
{
    const uint32_t now = m_clock.Micros();
    printf("WATCHDOG: %s (%u s); the run is taken to be deadlocked\n", why, m_boundMicros / 1000000u);
    for (const CThreadSlot* slot : m_slots) {
        const int method = slot->method.load();
        // A call that started after `now` was taken gives a negative time, which is printed as 0
        // ms.
        const int32_t elapsed = static_cast<int32_t>(now - slot->since.load());
        if (slot->busy.load())
            printf("  thread %08lX (%s): in CTvxPcXsq::%s for %ld ms, %lu calls done\n",
                static_cast<unsigned long>(slot->threadId.load()), slot->role.c_str(),
                method >= 0 && method < kMethodCount ? kMethodNames[method] : "?",
                static_cast<long>(elapsed > 0 ? elapsed / 1000 : 0), slot->calls.load());
        else
            printf("  thread %08lX (%s): between calls, %lu calls done\n",
                static_cast<unsigned long>(slot->threadId.load()), slot->role.c_str(), slot->calls.load());
    }
    // TerminateProcess does not flush the C runtime's buffers, so the report has to go out first.
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), kExitHang);
    // Keeps the [[noreturn]] promise even if the call above comes back.
    for (;;)
        Sleep(INFINITE);
}
