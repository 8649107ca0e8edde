/*
 * Formats trace text and routes it to a log kept per channel name and thread. TraceV formats into
 * a stack buffer, GetThreadLog finds or creates the calling thread's log, and GetChannel does the
 * same for the channel behind it. Both lookups work on m_outputs under m_csLock. Without a factory
 * no log is made and the text is dropped.
 */
#include "LogSys.h"
#include <cstdarg>

namespace qxLogSys {

CLogSys::CLogSys(const wchar_t* name, ILogSysInfo* settings, const wchar_t* errorLogPath, DWORD sizeLimit,
    bool trimSwitch)
    : m_strName(name ? name : L""), m_strErrorLogPath(errorLogPath ? errorLogPath : L""), m_dwSizeLimit(sizeLimit),
      m_bTrim(trimSwitch)
{
    if (settings) {
        m_factory.Reset(settings->GetFactory());
        m_filter.Reset(settings->GetFilter());
    }
}

CLogSys::~CLogSys()
{
    m_errorLog.Reset();
    m_filter.Reset();
    m_factory.Reset();
    m_hErrorLogMutex.Close();
    m_outputs.clear();
}

void CLogSys::Trace(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

void CLogSys::TraceV(const wchar_t* format, va_list args)
{
    wchar_t text[kTextChars];
    // Cut rather than fail: a long text keeps its first 1023 characters.
    _vsnwprintf(text, kTextChars - 1, format, args);
    // _vsnwprintf writes no terminator when the text fills the limit.
    text[kTextChars - 1] = 0;
    if (ILog* log = GetThreadLog(m_strName.c_str()))
        log->Write(text);
}

ILog* CLogSys::GetThreadLog(const wchar_t* name)
{
    Common::CAutoLock lock(m_csLock);
    DWORD threadId = GetCurrentThreadId();
    // GetChannel takes m_csLock again, so the lock must admit re-entry by its owner.
    CChannel& channel = GetChannel(name);
    auto found = channel.threadLogs.find(threadId);
    if (found != channel.threadLogs.end())
        return found->second.Get();
    if (!m_factory)
        return nullptr;
    ILog* log = m_factory->CreateLog(threadId, channel.channel.Get());
    // Nothing is stored on failure, so the thread's next trace tries again.
    if (!log)
        return nullptr;
    channel.threadLogs[log->GetThreadId()].Reset(log);
    return log;
}

CLogSys::CChannel& CLogSys::GetChannel(const wchar_t* name)
{
    Common::CAutoLock lock(m_csLock);
    auto found = m_outputs.find(name);
    if (found != m_outputs.end())
        return found->second;
    CChannel& channel = m_outputs[name];
    channel.name = name;
    // The entry stays even if no output could be made, and later lookups return it without asking
    // the factory again.
    if (m_factory)
        channel.channel.Reset(m_factory->CreateLogIO(name));
    return channel;
}

void CLogSys::WriteErrorLog(const wchar_t* text)
{
    // The error log file itself is written by the error-log channel.
    if (m_strErrorLogPath.empty())
        return;
}

} // namespace qxLogSys
