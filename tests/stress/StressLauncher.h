// One stress run seen from outside: a folder with a copy of the worker and
// the chosen ZelXsq.log.xml beside it, the worker run with a bound, then the
// checks that need the whole run: the trace file against the worker's calls,
// and the error log against the trace's records.
#pragma once
#include "StressOptions.h"
#include "StressReport.h"
#include <string>
#include <vector>

class CStressLauncher {
public:
    // `workerExe`: the built zelstress.exe, copied into the run folder.
    CStressLauncher(const CStressOptions& options, const std::wstring& workerExe);

    // What the run must show beyond the worker's own checks.
    void ExpectErrorLogLines(bool expect) { m_expectErrorLogLines = expect; }
    // With a usable configuration whose location cannot be written, no file.
    void ExpectTraceFile(bool expect) { m_expectTraceFile = expect; }

    CStressReport Run();

    static const wchar_t kConfigurationName[];

private:
    bool Prepare(CStressReport& report);
    void CheckTrace(CStressReport& report, std::vector<std::string>& records);
    void CheckErrorLog(CStressReport& report, const std::vector<std::string>& traceRecords, bool traced);
    std::wstring TraceFolder() const;

    CStressOptions m_options;
    std::wstring m_workerExe;
    std::wstring m_folder;
    bool m_expectErrorLogLines = true;
    bool m_expectTraceFile = true;
};
