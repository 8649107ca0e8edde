// An output channel held locked for the life of the object, so that the
// pieces of one record line reach it together and lines of different threads
// never mix.
#pragma once
#include "LogInterfaces.h"
#include "WinLock.h"

namespace qxLogSys {
namespace Common {

class CLockedChannel {
public:
    explicit CLockedChannel(ILogIO& channel) : m_channel(channel), m_hold(channel) {}

    // Prefix, text and line end as three writes. Not the channel's WriteLine:
    // its line end is the channel's own (a line feed alone on the debugger),
    // a record's is always CR LF.
    void WriteRecordLine(const wchar_t* prefix, const wchar_t* text)
    {
        m_channel.Write(prefix);
        m_channel.Write(text ? text : L"");
        m_channel.Write(L"\r\n");
    }

private:
    ILogIO& m_channel;
    win::CScopedLock<ILogIO> m_hold;
};

} // namespace Common
} // namespace qxLogSys
