// Guards the input in progress: a per-input time bound kept by a watchdog
// thread, and a process-wide filter for crashes (an undefined-behaviour trap
// is an illegal instruction) and aborts. Either one prints what happened to
// which input, hands the input to the owner's handler to be kept, and ends
// the process with its own exit code, so a supervisor can count it and go on.
#pragma once
#include "WinHandles.h"
#include <windows.h>
#include <atomic>
#include <functional>
#include <string>

class CInputGuard {
public:
    static const int kExitCrash = 70;
    static const int kExitHang = 71;

    // `handler(kind, message)` runs once before the process ends ("crash",
    // "hang" or "abort").
    using Handler = std::function<void(const char* kind, const std::string& message)>;

    // Says more about a crash than its code (what the address is); it runs
    // inside the crash filter.
    using Describer = std::function<std::string(const EXCEPTION_RECORD& record)>;

    CInputGuard(DWORD ulBoundMs, Handler handler, Describer describer = Describer());
    ~CInputGuard();
    CInputGuard(const CInputGuard&) = delete;
    CInputGuard& operator=(const CInputGuard&) = delete;

    // The input's name for messages; the clock starts now.
    void Begin(const std::string& label);
    // What runs now, for the message (a string literal: it is kept as is).
    void Stage(const char* pszStage) { m_pszStage.store(pszStage); }
    void End();

    DWORD BoundMs() const { return m_ulBoundMs; }

private:
    static DWORD WINAPI WatchThread(void* self);
    static LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info);
    static void AbortSignal(int);
    [[noreturn]] void Finish(const char* kind, const std::string& what, int exitCode);
    std::string Describe() const;

    const DWORD m_ulBoundMs;
    Handler m_handler;
    Describer m_describer;
    CRITICAL_SECTION m_cs;
    std::string m_label;
    std::atomic<bool> m_bArmed{false};
    std::atomic<DWORD> m_ulStart{0};
    std::atomic<const char*> m_pszStage{""};
    std::atomic<bool> m_bFinishing{false};
    win::CHandle m_hStop;
    win::CHandle m_hThread;
    LPTOP_LEVEL_EXCEPTION_FILTER m_previousFilter;
};
