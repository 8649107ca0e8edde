/*
 * Splits the log text kept in memory into lines and builds a log system that writes there. The
 * settings install the collecting factory and remember its channel, through which the tests read
 * back what was logged.
 */
#include "CollectingLog.h"

std::vector<std::wstring> CCollectingIO::Lines(bool stripPrefix) const
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    // Text after the last line break is left out until its own break is written.
    for (size_t end; (end = m_text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        std::wstring line = m_text.substr(start, end - start);
        if (stripPrefix) {
            // "[thread][time]" then bars and text.
            size_t second = line.find(L']', line.find(L']') + 1);
            line = second == std::wstring::npos ? line : line.substr(second + 1);
        }
        lines.push_back(line);
    }
    return lines;
}

CCollectingSettings::CCollectingSettings(const std::vector<std::wstring>& tracedSubjects)
{
    CCollectingFactory* factory = new CCollectingFactory();
    // A borrowed pointer: no reference is taken here, and the factory's destructor releases the
    // channel.
    m_collector = factory->m_io;
    SetFactory(factory);
    for (const std::wstring& subject : tracedSubjects)
        m_pFilter->AddFilter(subject.c_str(), 10, 10);
}

CCollectingLogSys::CCollectingLogSys(const std::vector<std::wstring>& tracedSubjects)
    : settings(new CCollectingSettings(tracedSubjects)),
      logSys(new qxLogSys::CLogSys(L"Test", settings, L"", 0x10000, false))
{
}

CCollectingLogSys::~CCollectingLogSys()
{
    // The log system goes before the settings it was built on.
    delete logSys;
    settings->Release();
}
