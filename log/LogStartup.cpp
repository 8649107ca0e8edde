#include "LogStartup.h"
#include "LogSysInfo.h"
#include <mutex>

bool g_bTraceSwitch = false;
bool g_bFallbackTraceSwitch = false;

namespace {

const wchar_t kMainLogName[] = L"ZelXsq";
const wchar_t kFallbackLogName[] = L"QxdUtil";

CQxdLogImp g_defaultQxdLog;
IQxdLog* g_pCurrentQxdLog = &g_defaultQxdLog;

// The fallback exists from first use to process end, so the container code can
// always reach a log system, also outside the module.
struct FallbackObjects {
    qxLogSys::CLogSysInfo* settings = new qxLogSys::CLogSysInfo();
    qxLogSys::CLogSys logSys{kFallbackLogName, settings, L"", 0x10000, true};
    ~FallbackObjects() { settings->Release(); }
};

FallbackObjects& Fallback()
{
    static FallbackObjects objects;
    return objects;
}

qxLogSys::CLogSys* g_pMainLogSys = nullptr;

// The current IQxdLog of the main log system.
class CMainQxdLog : public IQxdLog {
public:
    qxLogSys::CLogSys* GetLogSystem() override { return g_pMainLogSys; }
    bool IsBreakForAssert() override { return true; }
    bool IsBreakForWarning() override { return true; }
    bool IsBreakForThrow() override { return false; }
    bool IsBreakForError() override { return false; }
    bool IsBreakForJudge() override { return false; }
} g_mainQxdLog;

std::once_flag g_startUpOnce;

bool FilterEnabled(qxLogSys::CLogSys* logSys)
{
    qxLogSys::ILogFilter* filter = logSys ? logSys->GetFilter() : nullptr;
    return filter && filter->IsEnabled() == S_OK;
}

} // namespace

qxLogSys::CLogSys* CQxdLogImp::GetLogSystem()
{
    return qxLogSys::GetFallbackLogSystem();
}

IQxdLog* GetCurrentQxdLog()
{
    return g_pCurrentQxdLog;
}

void SetCurrentQxdLog(IQxdLog* log)
{
    g_pCurrentQxdLog = log ? log : &g_defaultQxdLog;
    g_bFallbackTraceSwitch = log && FilterEnabled(log->GetLogSystem());
}

namespace qxLogSys {

CLogSys* GetFallbackLogSystem()
{
    return &Fallback().logSys;
}

} // namespace qxLogSys

qxLogSys::CLogSys* ZelMainLogSystem()
{
    return g_pMainLogSys;
}

void ZelLogStartUp()
{
    std::call_once(g_startUpOnce, [] {
        qxLogSys::CLogSysInfo* settings = new qxLogSys::CLogSysInfo();
        g_pMainLogSys = new qxLogSys::CLogSys(kMainLogName, settings, L"", 0x200000, false);
        settings->Release();
        g_bTraceSwitch = FilterEnabled(g_pMainLogSys);
        qxLogSys::GetFallbackLogSystem();
        SetCurrentQxdLog(&g_mainQxdLog);
    });
}

void ZelLogShutDown()
{
    SetCurrentQxdLog(nullptr);
    delete g_pMainLogSys;
    g_pMainLogSys = nullptr;
}
