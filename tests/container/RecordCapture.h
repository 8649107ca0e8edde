// Makes a log system of its own the current IQxdLog for the life of the
// object and keeps every line written through it, so tests can check the
// error records and trace lines of the container code. Tracing of
// "CXsqFile" is on while it is installed.
#pragma once
#include "LogSys.h"
#include "NarrowText.h"
#include "QxdLog.h"
#include <memory>
#include <string>
#include <vector>

class CRecordCapture : public IQxdLog {
public:
    CRecordCapture();
    ~CRecordCapture();
    CRecordCapture(const CRecordCapture&) = delete;
    CRecordCapture& operator=(const CRecordCapture&) = delete;

    qxLogSys::CLogSys* GetLogSystem() override { return m_logSys.get(); }
    bool IsBreakForAssert() override { return false; }
    bool IsBreakForWarning() override { return false; }
    bool IsBreakForThrow() override { return false; }
    bool IsBreakForError() override { return false; }
    bool IsBreakForJudge() override { return false; }

    // Messages of the error records written so far, oldest first.
    std::vector<std::wstring> Records() const;
    // Every line: records ("│ message") and trace lines ("┌ f()", "└ f() : ...").
    const std::vector<std::wstring>& Lines() const { return *m_lines; }
    bool HasRecord(const std::wstring& message) const;
    void Clear() { m_lines->clear(); }

private:
    std::shared_ptr<std::vector<std::wstring>> m_lines;
    std::unique_ptr<qxLogSys::CLogSys> m_logSys;
};

// Records as one text, for failure messages of the tests.
std::string DescribeRecords(const CRecordCapture& capture);
