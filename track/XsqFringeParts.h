// What the files of CXsqFringe share: the source name and log system of their
// records, and the trace of their operations.
#pragma once
#include "LogStartup.h"
#include "QxdLog.h"
#include "TracedOperation.h"

#define ZEL_SOURCE_FILE L".\\XsqFringe"
#define ZEL_LOG_SYSTEM() ZelMainLogSystem()

// Traced with the main log system while the trace switch is on.
struct FringeTrace {
    static constexpr const wchar_t* kSubject = L"CXsqFringe";
    static bool IsOn() { return g_bTraceSwitch; }
    static qxLogSys::CLogSys* LogSystem() { return ZEL_LOG_SYSTEM(); }
};
