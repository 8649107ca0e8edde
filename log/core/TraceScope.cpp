/*
 * Traces one operation with a line at construction and another at destruction, provided the filter
 * accepts its subject and level.
 */
#include "TraceScope.h"
#include "LastErrorKeeper.h"
#include "LogSys.h"

CTraceScope::CTraceScope(const wchar_t* subject, long level, const wchar_t* function, const HRESULT* result,
    qxLogSys::CLogSys* logSys)
    : m_pLogSys(logSys), m_pszFunction(function), m_pszSubject(subject), m_lLevel(level), m_pResult(result)
{
    const CLastErrorKeeper keep;
    qxLogSys::ILogFilter* filter = m_pLogSys ? m_pLogSys->GetFilter() : nullptr;
    m_bEnabled = filter && filter->IsEnabled() == S_OK && filter->IsOutput(subject, level) == S_OK;
    if (!m_bEnabled)
        return;
    m_pThreadLog = m_pLogSys->GetThreadLog(m_pLogSys->GetName());
    if (m_pThreadLog) {
        m_pThreadLog->AddRef();
        // Indenting before the opening line and outdenting after the closing one puts both at one
        // depth; CLog draws no bar at depth 1, one at depth 2.
        m_pThreadLog->Indent();
    }
    m_pLogSys->Trace(L"\x250C %s()", m_pszFunction);
}

CTraceScope::~CTraceScope()
{
    if (!m_bEnabled)
        return;
    const CLastErrorKeeper keep;
    // Read only at exit, so the line shows the final value; the HRESULT must outlive this scope.
    if (m_pResult)
        m_pLogSys->Trace(L"\x2514 %s() : return 0x%08X [%d]", m_pszFunction, *m_pResult, *m_pResult);
    else
        m_pLogSys->Trace(L"\x2514 %s()", m_pszFunction);
    if (m_pThreadLog) {
        m_pThreadLog->Outdent();
        m_pThreadLog->Release();
    }
}
