/*
 * Writes error records, stamped with local time and process id, to a channel whose reference is
 * held from construction to destruction; without a channel a record is silently dropped.
 */
#include "ErrorLog.h"
#include "LockedChannel.h"
#include <cwchar>

namespace qxLogSys {

CErrorLog::CErrorLog(ILogIO* channel) : m_pChannel(channel)
{
    if (m_pChannel)
        m_pChannel->AddRef();
}

CErrorLog::~CErrorLog()
{
    if (m_pChannel)
        m_pChannel->Release();
}

long CErrorLog::WriteRecord(const SYSTEMTIME& t, const wchar_t* text)
{
    if (!m_pChannel)
        return 0;
    Common::CLockedChannel channel(*m_pChannel);
    // 64 characters, at most 63 formatted: a valid time needs far fewer.
    wchar_t prefix[64];
    _snwprintf(prefix, 63, L"[%04d/%02d/%02d %02d:%02d:%02d][%X] ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
        t.wSecond, static_cast<unsigned>(GetCurrentProcessId()));
    // _snwprintf adds no terminator when the text fills all 63 characters or is cut there, so the
    // last element is set here.
    prefix[63] = 0;
    channel.WriteRecordLine(prefix, text);
    return 0;
}

long CErrorLog::Write(const wchar_t* text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return WriteRecord(now, text);
}

} // namespace qxLogSys
