// What one thread of a stress run is doing now, for the watchdog: the call it
// is in and since when.
#pragma once
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <string>

struct CThreadSlot {
    std::string role;
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> busy{false};
    std::atomic<uint32_t> since{0};
    std::atomic<int> method{-1};
    std::atomic<unsigned long> calls{0};
};
