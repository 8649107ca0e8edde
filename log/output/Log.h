// A thread's trace log object: time-stamped records with depth bars.
#pragma once
#include "LogInterfaces.h"

namespace qxLogSys {

class CLog : public Common::CReference<ILog> {
public:
    CLog(DWORD threadId, ILogIO* channel);
    ~CLog() override;

    long Indent() override;
    long Outdent() override;
    long WriteRecord(const SYSTEMTIME& time, const wchar_t* text) override;
    long Write(const wchar_t* text) override;
    long BeginWrite() override;
    long EndWrite() override;
    DWORD GetThreadId() override { return m_dwThreadId; }

    static constexpr int kMaxBars = 63;

private:
    // Referenced from constructor to destructor; when null, records are dropped.
    ILogIO* m_pChannel;
    // Never below 0 after Outdent. Depth 3 draws two bars, depths 0 and 1 none.
    long m_lDepth = 0;
    // Flush waits until this is back at 0.
    long m_lWriteNesting = 0;
    DWORD m_dwThreadId;
};

} // namespace qxLogSys
