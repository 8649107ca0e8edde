/*
 * Captures log output in memory by building a log system from settings, a factory and log objects
 * that all share one vector of lines. A write to either kind of log appends its text to that
 * vector, whatever the thread, so the lines keep the order of writing. The error records are
 * picked out only when asked for, by the prefix their lines start with.
 */
#include "RecordCapture.h"
#include "LogSysInfo.h"
#include "NullFactory.h"
#include <algorithm>

namespace {

using Lines = std::shared_ptr<std::vector<std::wstring>>;

// Keeps the text of each record, without the thread and time prefix.
class CCaptureLog : public qxLogSys::Common::CReference<qxLogSys::ILog> {
public:
    CCaptureLog(DWORD threadId, Lines lines) : m_threadId(threadId), m_lines(std::move(lines)) {}
    long Indent() override { return 0; }
    long Outdent() override { return 0; }
    long WriteRecord(const SYSTEMTIME&, const wchar_t* text) override { return Write(text); }
    long Write(const wchar_t* text) override
    {
        // A null text still counts as a line, kept as an empty one.
        m_lines->push_back(text ? text : L"");
        return 0;
    }
    long BeginWrite() override { return 0; }
    long EndWrite() override { return 0; }
    DWORD GetThreadId() override { return m_threadId; }

private:
    DWORD m_threadId;
    // Shared ownership keeps the vector alive for as long as a log object can still write to it.
    Lines m_lines;
};

class CCaptureFactory : public qxLogSys::Common::CReference<qxLogSys::IOutputLogSystemFactory> {
public:
    explicit CCaptureFactory(Lines lines) : m_lines(std::move(lines)) {}
    // The records are taken at the log objects: their channel discards.
    qxLogSys::ILogIO* CreateLogIO(const wchar_t*) override
    {
        return new qxLogSys::Null::COutputLogSystemFactory::CNullIO();
    }
    qxLogSys::ILog* CreateLog(DWORD threadId, qxLogSys::ILogIO*) override { return new CCaptureLog(threadId, m_lines); }
    qxLogSys::ILog* CreateErrorLog(qxLogSys::ILogIO*) override { return new CCaptureLog(0, m_lines); }

private:
    Lines m_lines;
};

class CCaptureSettings : public qxLogSys::Common::CReference<qxLogSys::ILogSysInfo> {
public:
    explicit CCaptureSettings(Lines lines)
        : m_factory(new CCaptureFactory(std::move(lines))), m_filter(new qxLogSys::CLogSysInfo::COutputLogState())
    {
        m_filter.Get()->AddFilter(L"CXsqFile", 0, 100);
    }
    qxLogSys::IOutputLogSystemFactory* GetFactory() override
    {
        // The added reference is the caller's to release; the member keeps its own.
        m_factory->AddRef();
        return m_factory.Get();
    }
    qxLogSys::ILogFilter* GetFilter() override
    {
        m_filter->AddRef();
        return m_filter.Get();
    }

private:
    qxLogSys::CRef<CCaptureFactory> m_factory;
    qxLogSys::CRef<qxLogSys::CLogSysInfo::COutputLogState> m_filter;
};

// Exactly two characters, the bar and a space; Records() compares and strips that same number.
const wchar_t kRecordPrefix[] = L"\x2502 ";

} // namespace

CRecordCapture::CRecordCapture() : m_lines(std::make_shared<std::vector<std::wstring>>())
{
    qxLogSys::CRef<CCaptureSettings> settings(new CCaptureSettings(m_lines));
    m_logSys.reset(new qxLogSys::CLogSys(L"ContainerTest", settings.Get(), L"", 0, false));
    // Comes last, so that whoever reaches this object as the current log finds its log system
    // already built.
    SetCurrentQxdLog(this);
}

CRecordCapture::~CRecordCapture()
{
    // Runs before the members are destroyed, so the current log never points at a dying object. An
    // earlier current log is not restored, so captures do not nest.
    SetCurrentQxdLog(nullptr);
}

std::vector<std::wstring> CRecordCapture::Records() const
{
    std::vector<std::wstring> records;
    for (const std::wstring& line : *m_lines) {
        // An empty line is simply unequal here, and substr(2) is reached only with both prefix
        // characters present.
        if (line.compare(0, 2, kRecordPrefix) == 0)
            records.push_back(line.substr(2));
    }
    return records;
}

// Matches a whole message without its prefix; part of one is not enough.
bool CRecordCapture::HasRecord(const std::wstring& message) const
{
    const std::vector<std::wstring> records = Records();
    return std::find(records.begin(), records.end(), message) != records.end();
}

std::string DescribeRecords(const CRecordCapture& capture)
{
    std::string text = "records:";
    for (const std::wstring& record : capture.Records())
        text += "\n  " + Narrow(record);
    return text;
}
