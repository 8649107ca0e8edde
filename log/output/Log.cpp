#include "Log.h"
#include "LockedChannel.h"
#include <cwchar>

namespace qxLogSys {

CLog::CLog(DWORD threadId, ILogIO* channel) : m_pChannel(channel), m_dwThreadId(threadId)
{
    if (m_pChannel)
        m_pChannel->AddRef();
}

CLog::~CLog()
{
    if (m_pChannel)
        m_pChannel->Release();
}

long CLog::Indent()
{
    ++m_lDepth;
    return 0;
}

long CLog::Outdent()
{
    if (--m_lDepth < 1)
        m_lDepth = 0;
    return 0;
}

long CLog::WriteRecord(const SYSTEMTIME& t, const wchar_t* text)
{
    // 255 characters of prefix plus up to 63 bars (one UTF-16 unit each).
    wchar_t prefix[256 + kMaxBars];
    int n = _snwprintf(prefix, 255, L"[%08X][%04d/%02d/%02d(%02d:%02d:%02d.%03d)]", m_dwThreadId, t.wYear,
        t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    if (n < 0 || n > 255)
        n = 255;
    for (long bar = 1; bar < m_lDepth && bar <= kMaxBars; ++bar)
        prefix[n++] = L'\x2502';
    prefix[n] = 0;
    if (!m_pChannel)
        return 0;
    Common::CLockedChannel(*m_pChannel).WriteRecordLine(prefix, text);
    return 0;
}

long CLog::Write(const wchar_t* text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return WriteRecord(now, text);
}

long CLog::BeginWrite()
{
    ++m_lWriteNesting;
    if (m_pChannel)
        m_pChannel->Lock();
    return 0;
}

long CLog::EndWrite()
{
    // An EndWrite without its BeginWrite still flushes, but it must not leave a
    // channel lock it never entered: leaving a critical section that the thread
    // does not hold breaks it for every later writer.
    const bool held = m_lWriteNesting > 0;
    if (held)
        --m_lWriteNesting;
    if (m_lWriteNesting < 1 && m_pChannel)
        m_pChannel->Flush();
    if (held && m_pChannel)
        m_pChannel->Unlock();
    return 0;
}

} // namespace qxLogSys
