#include "LogStartup.h"
#include "LogSysInfo.h"
#include "QxLogUtil.h"
#include <mutex>
#include <optional>

namespace {

const wchar_t kMainLogName[] = L"ZelXsq";
const wchar_t kMainErrorLogFile[] = L"ZelXsq.log";
const DWORD kMainErrorLogLimit = 0x200000;
const wchar_t kMainRegistryKey[] = L"SOFTWARE\\Vantrel Corporation\\Tarvix\\PC\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}";
const wchar_t kFallbackLogName[] = L"QxdUtil";
const DWORD kFallbackErrorLogLimit = 0x10000;

qxLogSys::CLogSys* g_pFallback = nullptr;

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
        g_pFallback = &*m_fallback;
        // The current IQxdLog is still the default one, which leads to the
        // fallback: the switch comes out false until the main one is current.
        g_bFallbackTraceSwitch = IsTraceEnabled(GetCurrentQxdLog()->GetLogSystem());
    }
    ~CModuleLogs()
    {
        g_pFallback = nullptr;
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
// exit handlers when the process ends with other threads gone.
CModuleLogs* g_pLogs = nullptr;
std::once_flag g_startUpOnce;

} // namespace

namespace qxLogSys {

CLogSys* GetFallbackLogSystem()
{
    return g_pFallback;
}

} // namespace qxLogSys

qxLogSys::CLogSys* ZelMainLogSystem()
{
    return g_pLogs ? &g_pLogs->Main() : nullptr;
}

void ZelLogStartUp()
{
    std::call_once(g_startUpOnce, [] {
        // Logging never fails the module: without memory for its objects the
        // module runs without a log, as with a missing configuration.
        try {
            g_pLogs = new CModuleLogs();
        } catch (...) {
            g_pLogs = nullptr;
            g_pFallback = nullptr;
            g_bTraceSwitch = false;
        }
        if (g_pLogs)
            SetCurrentQxdLog(g_pLogs->Main().GetQxdLog());
    });
}

void ZelLogShutDown()
{
    SetCurrentQxdLog(nullptr);
    g_bTraceSwitch = false;
    delete g_pLogs;
    g_pLogs = nullptr;
}
