/*
 * Ties an input to the ways it can end the process: a watch thread polls for overrun, an
 * unhandled-exception filter takes crashes and a SIGABRT handler takes aborts. All three build a
 * message from the current label and stage and pass it to Finish, which reports, calls the owner's
 * handler and terminates. Begin and End arm and disarm the time bound alone; the crash and abort
 * hooks stay in place for the guard's whole life. The critical section keeps label, start time and
 * armed flag consistent between the running thread and the watch thread.
 */
#include "InputGuard.h"
#include "FuzzDll.h"
#include <csignal>
#include <cstdio>

namespace {

// One guard per process: the crash filter and the signal handler find it here.
CInputGuard* g_pGuard = nullptr;

struct ExceptionName {
    DWORD code;
    const char* name;
};

const ExceptionName kExceptionNames[] = {
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction (an undefined-behaviour trap)"},
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_BREAKPOINT, "breakpoint"},
    {kGuardHeapMisuse, "guard heap misuse"},
};

const char* ExceptionText(DWORD code)
{
    for (const ExceptionName& e : kExceptionNames) {
        if (e.code == code)
            return e.name;
    }
    // Codes outside the table get this general word; CrashFilter prints the number beside it, so
    // nothing is lost.
    return "exception";
}

} // namespace

CInputGuard::CInputGuard(DWORD ulBoundMs, Handler handler, Describer describer)
    : m_ulBoundMs(ulBoundMs), m_handler(std::move(handler)), m_describer(std::move(describer))
{
    // The critical section and g_pGuard are set up before the hooks and the thread that use them.
    InitializeCriticalSection(&m_cs);
    g_pGuard = this;
    m_previousFilter = SetUnhandledExceptionFilter(&CInputGuard::CrashFilter);
    std::signal(SIGABRT, &CInputGuard::AbortSignal);
    // A manual-reset event, initially unset: once the destructor sets it, it stays set.
    m_hStop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_hThread.Reset(CreateThread(nullptr, 0, &CInputGuard::WatchThread, this, 0, nullptr));
}

CInputGuard::~CInputGuard()
{
    // The thread has to be gone before its event is closed and the critical section deleted, as
    // its loop uses both. The hooks are taken out before g_pGuard is cleared.
    SetEvent(m_hStop.Get());
    if (m_hThread.IsValid())
        WaitForSingleObject(m_hThread.Get(), INFINITE);
    m_hThread.Reset();
    m_hStop.Reset();
    std::signal(SIGABRT, SIG_DFL);
    SetUnhandledExceptionFilter(m_previousFilter);
    g_pGuard = nullptr;
    DeleteCriticalSection(&m_cs);
}

void CInputGuard::Begin(const std::string& label)
{
    EnterCriticalSection(&m_cs);
    m_label = label;
    m_pszStage.store("start");
    // The new start time is in place before arming, and under the lock. Otherwise the watch thread
    // could measure this input against the previous one's start and report a hang.
    m_ulStart.store(GetTickCount());
    m_bArmed.store(true);
    LeaveCriticalSection(&m_cs);
}

void CInputGuard::End()
{
    EnterCriticalSection(&m_cs);
    m_bArmed.store(false);
    LeaveCriticalSection(&m_cs);
}

std::string CInputGuard::Describe() const
{
    // Gives, for example, "input seed-3 (in CanRead)". It takes no lock itself; WatchThread calls
    // it with the lock held because Begin replaces the label.
    return "input " + m_label + " (in " + m_pszStage.load() + ")";
}

void CInputGuard::Finish(const char* kind, const std::string& what, int exitCode)
{
    // A second fault while reporting the first ends the process at once.
    if (m_bFinishing.exchange(true))
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    // The message is printed and flushed before the handler runs, so it survives a handler that
    // crashes or gets stuck.
    std::fprintf(stderr, "xsqfuzz: %s: %s\n", kind, what.c_str());
    std::fflush(stderr);
    if (m_handler)
        m_handler(kind, what);
    std::fflush(stdout);
    std::fflush(stderr);
    // Not ExitProcess: the stuck thread may hold locks that exit handlers need.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    // TerminateProcess is not declared as non-returning, so this loop keeps the [[noreturn]]
    // promise.
    for (;;)
        Sleep(INFINITE);
}

DWORD WINAPI CInputGuard::WatchThread(void* self)
{
    CInputGuard& guard = *static_cast<CInputGuard*>(self);
    // The wait doubles as a 50 ms poll, so with a bound of 1000 ms a hang is noticed at roughly
    // 1050 ms. Any result other than a timeout, a failed wait included, ends the thread.
    while (WaitForSingleObject(guard.m_hStop.Get(), 50) == WAIT_TIMEOUT) {
        EnterCriticalSection(&guard.m_cs);
        // Unsigned subtraction stays right when GetTickCount wraps: a start of 0xFFFFFFF0 and a
        // present count of 0x10 give 32 ms.
        const bool bOver = guard.m_bArmed.load() && GetTickCount() - guard.m_ulStart.load() > guard.m_ulBoundMs;
        std::string what;
        if (bOver)
            what = guard.Describe() + " did not finish within " + std::to_string(guard.m_ulBoundMs) + " ms";
        LeaveCriticalSection(&guard.m_cs);
        if (bOver)
            guard.Finish("hang", what, kExitHang);
    }
    return 0;
}

LONG WINAPI CInputGuard::CrashFilter(EXCEPTION_POINTERS* info)
{
    if (!g_pGuard)
        return EXCEPTION_CONTINUE_SEARCH;
    // The message grows in steps: input and stage, exception name with code and address, then the
    // describer's words if it has some. No return value follows because Finish does not come back.
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    char text[160];
    std::snprintf(text, sizeof text, " crashed: %s, code 0x%08lX at %p", ExceptionText(record.ExceptionCode),
        record.ExceptionCode, record.ExceptionAddress);
    std::string what = g_pGuard->Describe() + text;
    const std::string more = g_pGuard->m_describer ? g_pGuard->m_describer(record) : std::string();
    if (!more.empty())
        what += ", " + more;
    g_pGuard->Finish("crash", what, kExitCrash);
}

void CInputGuard::AbortSignal(int)
{
    // Aborts share the crash exit code; the kind "abort" in the message and the handler call tells
    // them apart.
    if (g_pGuard)
        g_pGuard->Finish("abort", g_pGuard->Describe() + " aborted (a library assertion or abort())", kExitCrash);
}
