// The log object of an error log: records with date, time and process id, no
// indentation and no thread.
#pragma once
#include "LogInterfaces.h"

namespace qxLogSys {

class CErrorLog : public Common::CReference<ILog> {
public:
    explicit CErrorLog(ILogIO* channel);
    ~CErrorLog() override;

    long Indent() override { return 1; }
    long Outdent() override { return 1; }
    long WriteRecord(const SYSTEMTIME& time, const wchar_t* text) override;
    long Write(const wchar_t* text) override;
    long BeginWrite() override { return 1; }
    long EndWrite() override { return 1; }
    DWORD GetThreadId() override { return 0; }

private:
    ILogIO* m_pChannel;
};

} // namespace qxLogSys
