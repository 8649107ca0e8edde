// Access to "its" log system for code that names no global, plus the
// debug-break switches.
#pragma once
#include <windows.h>
#include <atomic>

namespace qxLogSys {

class CLogSys;

// The fallback log system "QxdUtil": no configuration, no error log. Null
// before start-up and after shut-down.
CLogSys* GetFallbackLogSystem();
// Start-up hands it over here, where the default IQxdLog finds it.
void SetFallbackLogSystem(CLogSys* logSys);

} // namespace qxLogSys

struct IQxdLog {
    virtual qxLogSys::CLogSys* GetLogSystem() = 0;
    virtual bool IsBreakForAssert() = 0;
    virtual bool IsBreakForWarning() = 0;
    virtual bool IsBreakForThrow() = 0;
    virtual bool IsBreakForError() = 0;
    virtual bool IsBreakForJudge() = 0;
};

// The initial current IQxdLog: the fallback log system, fixed switches.
class CQxdLogImp : public IQxdLog {
public:
    qxLogSys::CLogSys* GetLogSystem() override;
    bool IsBreakForAssert() override { return true; }
    bool IsBreakForWarning() override { return false; }
    bool IsBreakForThrow() override { return true; }
    bool IsBreakForError() override { return true; }
    bool IsBreakForJudge() override { return false; }
};

IQxdLog* GetCurrentQxdLog();
// Null restores the static default. Recomputes the fallback trace switch.
void SetCurrentQxdLog(IQxdLog* log);

// True when the log system's filter holds any range.
bool IsTraceEnabled(qxLogSys::CLogSys* logSys);

// Set at start-up from the filters; read unlocked by the traced classes,
// also while a start-up tried again at a later entry sets them.
extern std::atomic<bool> g_bTraceSwitch;
extern std::atomic<bool> g_bFallbackTraceSwitch;
