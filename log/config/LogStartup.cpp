#include "LogStartup.h"
#include "LogSysInfo.h"
#include "QxLogUtil.h"
#include <atomic>
#include <mutex>
#include <optional>

namespace {

const wchar_t kMainLogName[] = L"ZelXsq";
const wchar_t kMainErrorLogFile[] = L"ZelXsq.log";
const DWORD kMainErrorLogLimit = 0x200000;
const wchar_t kMainRegistryKey[] = L"SOFTWARE\\Vantrel Corporation\\Tarvix\\PC\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}";
const wchar_t kFallbackLogName[] = L"QxdUtil";
const DWORD kFallbackErrorLogLimit = 0x10000;

// The module-wide log objects, built in this order and destroyed in the
// reverse one.
class CModuleLogs {
public:
    CModuleLogs()
    {
        m_main.emplace(kMainLogName, kMainErrorLogFile, kMainErrorLogLimit, kMainRegistryKey);
        g_bTraceSwitch = IsTraceEnabled(&*m_main);
        m_defaults.Reset(new qxLogSys::CLogSysInfo());
        m_fallback.emplace(kFallbackLogName, m_defaults.Get(), L"", kFallbackErrorLogLimit, true);
        qxLogSys::SetFallbackLogSystem(&*m_fallback);
        // The current IQxdLog is still the default one, which leads to the
        // fallback: the switch comes out false until the main one is current.
        g_bFallbackTraceSwitch = IsTraceEnabled(GetCurrentQxdLog()->GetLogSystem());
    }
    ~CModuleLogs()
    {
        qxLogSys::SetFallbackLogSystem(nullptr);
        m_fallback.reset();
        m_defaults.Reset();
        m_main.reset();
    }
    CModuleLogs(const CModuleLogs&) = delete;
    CModuleLogs& operator=(const CModuleLogs&) = delete;

    qxLogSys::CQxLogUtil& Main() { return *m_main; }

private:
    std::optional<qxLogSys::CQxLogUtil> m_main;
    qxLogSys::CRef<qxLogSys::CLogSysInfo> m_defaults;
    std::optional<qxLogSys::CLogSys> m_fallback;
};

// Heap-held: released only by an explicit unload, never by the runtime's
// exit handlers when the process ends with other threads gone. Atomic: a
// start-up tried again at a later entry may set it while objects made
// without a log are in use on other threads.
std::atomic<CModuleLogs*> g_pLogs{nullptr};
std::atomic<bool> g_bStarted{false};
std::mutex g_startUpLock;

} // namespace

qxLogSys::CLogSys* ZelMainLogSystem()
{
    CModuleLogs* logs = g_pLogs.load();
    return logs ? &logs->Main() : nullptr;
}

void ZelLogStartUp()
{
    if (g_bStarted.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_startUpLock);
    if (g_bStarted.load(std::memory_order_relaxed))
        return;
    // Logging never fails the module: without memory for its objects (the
    // configuration's reading included) this entry runs without a log, and
    // the next entry builds them again, so a passing shortage loses neither
    // the error log nor the configuration for the rest of the process.
    try {
        CModuleLogs* logs = new CModuleLogs();
        g_pLogs.store(logs);
        SetCurrentQxdLog(logs->Main().GetQxdLog());
        g_bStarted.store(true, std::memory_order_release);
    } catch (...) {
        qxLogSys::SetFallbackLogSystem(nullptr);
        g_bTraceSwitch = false;
        g_bFallbackTraceSwitch = false;
    }
}

void ZelLogShutDown()
{
    SetCurrentQxdLog(nullptr);
    g_bTraceSwitch = false;
    delete g_pLogs.exchange(nullptr);
    g_bStarted = false;
}
