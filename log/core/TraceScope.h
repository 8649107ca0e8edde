// Entry and exit lines of a traced operation, indented per thread.
#pragma once
#include <windows.h>
#include <optional>

namespace qxLogSys {
class CLogSys;
struct ILog;
}

class CTraceScope {
public:
    CTraceScope(const wchar_t* subject, long level, const wchar_t* function, const HRESULT* result,
        qxLogSys::CLogSys* logSys);
    ~CTraceScope();
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

    bool IsEnabled() const { return m_bEnabled; }

    static constexpr long kLevel = 10;

private:
    qxLogSys::CLogSys* m_pLogSys;
    qxLogSys::ILog* m_pThreadLog = nullptr;
    const wchar_t* m_pszFunction;
    const wchar_t* m_pszSubject;
    long m_lLevel;
    bool m_bEnabled = false;
    const HRESULT* m_pResult;
};

// Opens the operation's scope only while `traceSwitch` is on, so a switched-off
// operation costs one byte read. Needs ZEL_FUNCTION and ZEL_LOG_SYSTEM().
#define ZEL_TRACE_SCOPE(traceSwitch, subject, result) \
    std::optional<CTraceScope> zelTraceScope; \
    if (traceSwitch) \
    zelTraceScope.emplace(subject, CTraceScope::kLevel, zelFunction, result, ZEL_LOG_SYSTEM())
