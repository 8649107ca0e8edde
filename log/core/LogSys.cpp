#include "LogSys.h"
#include "ErrorLog.h"
#include "OutputErrorLogIO.h"
#include "ProcessPath.h"
#include <cstdarg>
#include <new>

namespace qxLogSys {

namespace {

// Holds a channel's lock for the life of a scope.
class CChannelLock {
public:
    explicit CChannelLock(ILogIO* channel) : m_pChannel(channel) { m_pChannel->Lock(); }
    ~CChannelLock() { m_pChannel->Unlock(); }
    CChannelLock(const CChannelLock&) = delete;
    CChannelLock& operator=(const CChannelLock&) = delete;

private:
    ILogIO* m_pChannel;
};

} // namespace

CLogSys::CLogSys(const wchar_t* name, ILogSysInfo* settings, const wchar_t* errorLogPath, DWORD sizeLimit,
    bool trimSwitch)
    : m_strName(name ? name : L""), m_strErrorLogPath(errorLogPath ? errorLogPath : L""), m_dwSizeLimit(sizeLimit), m_bTrim(trimSwitch)
{
    if (settings) {
        m_factory.Reset(settings->GetFactory());
        m_filter.Reset(settings->GetFilter());
    }
}

CLogSys::~CLogSys()
{
    m_pErrorLogChannel = nullptr;
    m_errorLog.Reset();
    m_filter.Reset();
    m_factory.Reset();
    m_hErrorLogMutex.Reset();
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
    text[kTextChars - 1] = 0;
    if (ILog* log = GetThreadLog(m_strName.c_str()))
        log->Write(text);
}

ILog* CLogSys::GetThreadLog(const wchar_t* name)
{
    Common::CAutoLock lock(m_csLock);
    // Logging never fails the operation it serves: without memory for the
    // map entries the line is lost.
    try {
        DWORD threadId = GetCurrentThreadId();
        CChannel& channel = GetChannel(name);
        auto found = channel.threadLogs.find(threadId);
        if (found != channel.threadLogs.end())
            return found->second.Get();
        if (!m_factory || !channel.channel)
            return nullptr;
        CRef<ILog> log(m_factory->CreateLog(threadId, channel.channel.Get()));
        if (!log)
            return nullptr;
        CRef<ILog>& slot = channel.threadLogs[log->GetThreadId()];
        slot = log;
        return slot.Get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CLogSys::CChannel& CLogSys::GetChannel(const wchar_t* name)
{
    Common::CAutoLock lock(m_csLock);
    auto found = m_outputs.find(name);
    if (found == m_outputs.end()) {
        found = m_outputs.emplace(name, CChannel()).first;
        found->second.name = name;
    }
    CChannel& channel = found->second;
    // A channel that could not be made (no memory) is tried again at the next
    // line, so a passing shortage does not lose the output for good.
    if (!channel.channel && m_factory)
        channel.channel.Reset(m_factory->CreateLogIO(name));
    return channel;
}

std::wstring CLogSys::HeaderMutexName(DWORD processId, const wchar_t* errorLogPath)
{
    wchar_t id[16];
    _snwprintf(id, 15, L"%08X", static_cast<unsigned>(processId));
    id[15] = 0;
    std::wstring path = errorLogPath ? errorLogPath : L"";
    for (wchar_t& c : path) {
        if (c == L'\\' || c == L':' || c == L'.')
            c = L'_';
    }
    return std::wstring(L"QXLOGSYS_ERRORLOG:") + id + L":" + path;
}

bool CLogSys::OpenHeaderMutex()
{
    // Once per process and path: a second log system of this process on the
    // same file finds the mutex and leaves the header to the first.
    const std::wstring name = HeaderMutexName(GetCurrentProcessId(), m_strErrorLogPath.c_str());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD created = GetLastError();
    m_hErrorLogMutex.Reset(mutex);
    return created != ERROR_ALREADY_EXISTS;
}

void CLogSys::WriteErrorLogHeader()
{
    FILETIME start, exited, kernel, user, local;
    SYSTEMTIME time = {};
    if (GetProcessTimes(GetCurrentProcess(), &start, &exited, &kernel, &user) &&
        FileTimeToLocalFileTime(&start, &local))
        FileTimeToSystemTime(&local, &time);
    const std::wstring executable = ExecutablePath();
    m_errorLog->BeginWrite();
    m_errorLog->WriteRecord(time, kHeaderRule);
    m_errorLog->WriteRecord(time, executable.c_str());
    m_errorLog->WriteRecord(time, kHeaderRule);
    m_errorLog->EndWrite();
}

void CLogSys::NoteDroppedLines()
{
    wchar_t note[kTextChars];
    _snwprintf(note, kTextChars - 1, kDroppedLinesNote, __LINE__, static_cast<unsigned long>(m_dwDroppedLines),
        static_cast<unsigned long>(COutputErrorLogIO::kLockWaitMilliseconds));
    note[kTextChars - 1] = 0;
    m_errorLog->Write(note);
    m_dwDroppedLines = 0;
}

void CLogSys::WriteErrorLog(const wchar_t* text)
{
    Common::CAutoLock lock(m_csLock);
    try {
        if (!m_errorLog) {
            if (m_strErrorLogPath.empty())
                return;
            COutputErrorLogIO* io =
                new (std::nothrow) COutputErrorLogIO(m_strErrorLogPath.c_str(), m_dwSizeLimit, m_bTrim);
            CRef<ILogIO> channel(io);
            if (!channel)
                return;
            m_errorLog.Reset(m_factory ? m_factory->CreateErrorLog(channel.Get()) : new (std::nothrow) CErrorLog(channel.Get()));
            if (!m_errorLog)
                return;
            m_pErrorLogChannel = io;
            if (!m_hErrorLogMutex.IsValid())
                m_bHeaderDue = OpenHeaderMutex();
        }
        // One wait for the header and the line, which then stand together.
        const DWORD timedOut = m_pErrorLogChannel->GetTimedOutWaits();
        CChannelLock hold(m_pErrorLogChannel);
        if (m_pErrorLogChannel->GetTimedOutWaits() != timedOut) {
            ++m_dwDroppedLines;
            return;
        }
        if (m_bHeaderDue)
            WriteErrorLogHeader();
        m_bHeaderDue = false;
        m_errorLog->Write(text);
        if (m_dwDroppedLines)
            NoteDroppedLines();
    } catch (const std::bad_alloc&) {
        // The record is lost; the failing operation goes on as it would.
    }
}

} // namespace qxLogSys
