// Ends a stress run that hangs: when one call has run longer than the bound,
// or the threads do not finish within it after the run was stopped, it prints
// what every thread is doing and ends the process with kExitHang.
#pragma once
#include "StressClock.h"
#include "ThreadSlot.h"
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class CWatchdog {
public:
    CWatchdog(const CStressClock& clock, std::vector<CThreadSlot*> slots, unsigned boundSeconds);
    ~CWatchdog();
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;

    // From now on the threads have the bound to finish.
    void Finishing();
    void Stop();

    static constexpr int kExitHang = 3;

private:
    void Watch();
    [[noreturn]] void Bite(const char* why);

    const CStressClock& m_clock;
    std::vector<CThreadSlot*> m_slots;
    uint32_t m_boundMicros;
    std::atomic<uint32_t> m_finishingSince{0};
    std::atomic<bool> m_finishing{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
