/*
 * Holds the process-wide pointers to the fallback log system and the current IQxdLog, without
 * owning either, and the two trace switches. The default IQxdLog looks the fallback up at each
 * call, so it follows whatever was stored last, null included.
 */
#include "QxdLog.h"
#include "LogSys.h"

std::atomic<bool> g_bTraceSwitch{false};
std::atomic<bool> g_bFallbackTraceSwitch{false};

namespace {

// Constant-initialised, so it is the current IQxdLog before any code runs.
CQxdLogImp g_defaultQxdLog;
std::atomic<IQxdLog*> g_pCurrentQxdLog{&g_defaultQxdLog};
std::atomic<qxLogSys::CLogSys*> g_pFallback{nullptr};

bool FilterEnabled(qxLogSys::CLogSys* logSys)
{
    qxLogSys::ILogFilter* filter = logSys ? logSys->GetFilter() : nullptr;
    return filter && filter->IsEnabled() == S_OK;
}

} // namespace

namespace qxLogSys {

CLogSys* GetFallbackLogSystem()
{
    return g_pFallback;
}

void SetFallbackLogSystem(CLogSys* logSys)
{
    g_pFallback = logSys;
}

} // namespace qxLogSys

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
    // A snapshot: a filter changed later needs another call. Null turns the switch off, whatever
    // the fallback's filter holds.
    g_bFallbackTraceSwitch = log && FilterEnabled(log->GetLogSystem());
}

bool IsTraceEnabled(qxLogSys::CLogSys* logSys)
{
    return FilterEnabled(logSys);
}
