/*
 * Runs one stress worker as a child process in a folder of its own and judges what it leaves
 * behind. Prepare fills the folder with a copy of the worker and the logging configuration under
 * test; Run starts the child, waits with a bound and reads its output and report. Only a complete
 * report is then compared with the trace file and the plug-in's error log. CheckTrace has to come
 * before CheckErrorLog, because it collects the records that the error log is matched against.
 * Findings gather as texts in the report's problems, and one finding seldom stops the remaining
 * checks.
 */
#include "StressLauncher.h"
#include "ChildProcess.h"
#include "ErrorLogCheck.h"
#include "HostCalls.h"
#include "PluginErrorLog.h"
#include "StressText.h"
#include "TraceFileCheck.h"
#include "Watchdog.h"
#include "WinHandles.h"
#include <algorithm>
#include <map>

const wchar_t CStressLauncher::kConfigurationName[] = L"ZelXsq.log.xml";

namespace {

// A format string: its one %s takes the location attribute or nothing, and a literal percent sign
// added here would have to be doubled. The filters name the three classes whose scopes
// ExpectedOutermost counts.
const char kTraceAllClasses[] =
    "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::File::COutputLogSystemFactory\"%s/>"
    "<FILTERLIST>"
    "<FILTER subject=\"CTvxPcXsq\" minLevel=\"10\" maxLevel=\"10\"/>"
    "<FILTER subject=\"CXsqFringe\" minLevel=\"10\" maxLevel=\"10\"/>"
    "<FILTER subject=\"CXsqFile\" minLevel=\"10\" maxLevel=\"10\"/>"
    "</FILTERLIST></LOG>";

const unsigned long kErrorLogLimit = 0x200000;

// Works byte by byte on UTF-8, which is sound because the escaped characters are ASCII and never
// occur inside a multi-byte sequence. Apostrophes can stay as they are, since Prepare puts the
// value in double quotes.
std::string XmlAttribute(const std::wstring& value)
{
    std::string out;
    for (char c : Utf8(value)) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// The outermost trace entries a thread's calls must give: the methods, and
// for creation and last release the constructors and destructors of the
// object's members (built before its own scope opens, destroyed after it
// closed) beside the object's own.
std::map<std::pair<DWORD, std::string>, unsigned long> ExpectedOutermost(const CWorkerReport& worker)
{
    // Keyed by thread and scope name. A thread that created 3 objects and called CanRead 10 times
    // gives 3 for each of the four creation names and 10 for CTvxPcXsq::CanRead.
    std::map<std::pair<DWORD, std::string>, unsigned long> expected;
    for (const auto& call : worker.calls) {
        const DWORD thread = call.first.first;
        const std::string& method = call.first.second;
        if (method == kMethodNames[kCreate]) {
            for (const char* name : {"CTvxPcXsq::CTvxPcXsq", "CTvxPcXsq::FinalConstruct", "CXsqFringe::CXsqFringe",
                     "CXsqFile::CXsqFile"})
                expected[{thread, name}] += call.second;
        } else if (method == kMethodNames[kFinalRelease]) {
            for (const char* name : {"CTvxPcXsq::FinalRelease", "CXsqFringe::~CXsqFringe", "CXsqFile::~CXsqFile"})
                expected[{thread, name}] += call.second;
        } else {
            expected[{thread, "CTvxPcXsq::" + method}] += call.second;
        }
    }
    return expected;
}

} // namespace

CStressLauncher::CStressLauncher(const CStressOptions& options, const std::wstring& workerExe)
    : m_options(options), m_workerExe(workerExe)
{
}

std::wstring CStressLauncher::TraceFolder() const
{
    return m_options.traceLocation.empty() ? m_folder : m_options.traceLocation;
}

// May return false without adding a problem; Run then supplies a general one.
bool CStressLauncher::Prepare(CStressReport& report)
{
    if (!m_options.keepFolder.empty()) {
        m_folder = m_options.keepFolder;
        // Files of an earlier run would be taken for this one's.
        if (!FilesMatching(m_folder, L"*").empty()) {
            report.problems.push_back("the folder to keep is not empty: " + Utf8(m_folder));
            return false;
        }
    } else {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash, so the name follows directly. Process id
        // and tick count keep launchers running side by side, and successive runs, apart.
        m_folder = std::wstring(temp) + L"zelstress-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount());
    }
    // The result is not needed: a folder to keep may exist already, and if there is no folder at
    // all the copy below fails and reports it.
    CreateDirectoryW(m_folder.c_str(), nullptr);
    if (!CopyFileW(m_workerExe.c_str(), (m_folder + L"\\zelstress.exe").c_str(), FALSE)) {
        report.problems.push_back("cannot copy the worker into " + Utf8(m_folder));
        return false;
    }
    const std::wstring configuration = m_folder + L"\\" + kConfigurationName;
    // The leading space separates the attribute from the one before it in kTraceAllClasses.
    const std::string location =
        m_options.traceLocation.empty() ? std::string() : " location=\"" + XmlAttribute(m_options.traceLocation) + "\"";
    switch (m_options.configuration) {
    case EConfiguration::kTrace:
    // Gets the same valid file as kTrace; it becomes unreadable only when Run locks it.
    case EConfiguration::kHeld:
        return WriteWholeFile(configuration, Format(kTraceAllClasses, location.c_str()));
    case EConfiguration::kFolder:
        // A directory in the place of the file: the name exists but cannot be read as a
        // configuration.
        return CreateDirectoryW(configuration.c_str(), nullptr) != FALSE;
    case EConfiguration::kNone:
        return true;
    }
    return false;
}

CStressReport CStressLauncher::Run()
{
    CStressReport report;
    if (!Prepare(report)) {
        if (report.problems.empty())
            report.problems.push_back("cannot prepare the run folder " + Utf8(m_folder));
        return report;
    }
    // Held without sharing, the configuration cannot be read at all.
    win::CFileHandle held;
    // Has to happen after Prepare has written the file and before the worker starts, and the lock
    // is kept until the worker is done.
    if (m_options.configuration == EConfiguration::kHeld)
        held.Reset(CreateFileW((m_folder + L"\\" + kConfigurationName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
            OPEN_EXISTING, 0, nullptr));
    {
        // The inner scope ends the child object before the lock is dropped and the output file is
        // read.
        CChildProcess worker;
        report.started = worker.Start(m_folder + L"\\zelstress.exe", L"worker " + m_options.WorkerArguments(),
            m_folder, m_folder + L"\\worker-output.txt");
        // The worker's own watchdog ends a hang well before this.
        const DWORD bound = (m_options.seconds + 2 * m_options.watchdogSeconds + 120) * 1000u;
        report.ended = report.started && worker.Wait(bound);
        report.exitCode = worker.ExitCode();
        report.worker.processId = worker.ProcessId();
    }
    held.Reset();
    report.workerOutput = ReadWholeFile(m_folder + L"\\worker-output.txt");
    if (!report.started)
        report.problems.push_back("the worker could not be started");
    else if (!report.ended)
        report.problems.push_back("the worker did not end within the launcher's bound: a hang");
    else if (report.exitCode == static_cast<unsigned long>(CWatchdog::kExitHang))
        report.problems.push_back("the worker's watchdog ended it: a call or the threads' end hung");
    // Kept aside because Read fills the whole of report.worker. If that leaves the id at 0, the
    // one known from the process is put back, as CheckErrorLog finds the worker's lines by it.
    const DWORD processId = report.worker.processId;
    if (report.ended && !CWorkerReport::Read(m_folder + L"\\" + CWorkerReport::kFileName, report.worker))
        report.problems.push_back("the worker wrote no complete report");
    if (report.worker.processId == 0)
        report.worker.processId = processId;

    std::vector<std::string> records;
    // Only a run that should have a trace file has records to match the error log with.
    const bool traced = m_options.configuration == EConfiguration::kTrace && m_expectTraceFile;
    if (report.worker.complete) {
        // Fills `records`, which the next call reads.
        CheckTrace(report, records);
        CheckErrorLog(report, records, traced);
    }
    // Comes last, since the checks above still read the trace from this folder. A folder the
    // caller asked to keep stays.
    if (m_options.keepFolder.empty())
        RemoveTree(m_folder);
    return report;
}

void CStressLauncher::CheckTrace(CStressReport& report, std::vector<std::string>& records)
{
    std::vector<std::wstring> files = FilesMatching(TraceFolder(), L"ZelXsq-*.log");
    // Without this test the rightful trace file would be reported whenever both folders are the
    // same.
    if (TraceFolder() != m_folder) {
        for (const std::wstring& name : FilesMatching(m_folder, L"ZelXsq-*.log"))
            report.problems.push_back("a trace file beside the worker, not where the location says: " + Utf8(name));
    }
    if (m_options.configuration != EConfiguration::kTrace) {
        // Unread or unusable: the defaults, no output at all.
        for (const std::wstring& name : files)
            report.problems.push_back("a trace file although the configuration could not be used: " + Utf8(name));
        // An entry in `checked` tells what was looked at, and is added even when problems were
        // found.
        report.checked.push_back("no trace file anywhere: the plug-in ran on the default settings");
        return;
    }
    if (!m_expectTraceFile) {
        for (const std::wstring& name : files)
            report.problems.push_back("a trace file where none can be written: " + Utf8(name));
        report.checked.push_back("no trace file: its folder cannot be written, and nothing else lost");
        return;
    }
    // With several files the checks go on over all of them, so the counts below still cover the
    // whole run; with none there is nothing to compare.
    if (files.size() != 1) {
        report.problems.push_back(Format("%u trace files, not one", static_cast<unsigned>(files.size())));
        if (files.empty())
            return;
    }
    CTraceFileCheck trace;
    for (const std::wstring& name : files) {
        if (!trace.CheckFile(TraceFolder() + L"\\" + name))
            report.problems.push_back("cannot read the trace file " + Utf8(name));
    }
    // Called once after the last file and before any result is read.
    trace.Finish();
    report.traceLines = trace.Lines();
    report.traceThreads = trace.Threads();
    report.traceRecords = trace.Records();
    for (const std::string& problem : trace.Kept())
        report.problems.push_back("trace: " + problem);
    // Kept() may hold fewer texts than Problems() counts: with 25 problems and 20 kept, the line
    // says 5 more.
    if (trace.Problems() > trace.Kept().size())
        report.problems.push_back(Format("trace: %lu more", trace.Problems() - static_cast<unsigned long>(trace.Kept().size())));

    // Every call of every thread, and nothing else, opens one outermost scope.
    const auto expected = ExpectedOutermost(report.worker);
    const auto& found = trace.Outermost();
    // Compares in both directions. This loop finds wrong counts, taking a scope absent from the
    // trace as 0; the next one finds scopes that no call explains. A scope with a wrong count is
    // expected all the same, so it is not reported twice.
    for (const auto& e : expected) {
        const auto f = found.find(e.first);
        const unsigned long got = f == found.end() ? 0 : f->second;
        if (got != e.second)
            report.problems.push_back(Format("trace: thread %s made %lu calls of %s, the trace shows %lu",
                Hex8(e.first.first).c_str(), e.second, e.first.second.c_str(), got));
    }
    for (const auto& f : found) {
        if (!expected.count(f.first))
            report.problems.push_back(Format("trace: thread %s shows %lu outermost %s it never called",
                Hex8(f.first.first).c_str(), f.second, f.first.second.c_str()));
    }
    // Unfolds text and count into repeated entries, so a record seen 3 times is added 3 times and
    // duplicates keep their weight in CheckErrorLog.
    for (const auto& r : trace.RecordTexts())
        records.insert(records.end(), r.second, r.first);
    report.checked.push_back(Format("trace file: %llu lines whole, each thread's scopes nested with the right bars "
                                    "and back at depth zero, one outermost scope per call of each thread",
        trace.Lines()));
}

void CStressLauncher::CheckErrorLog(CStressReport& report, const std::vector<std::string>& traceRecords, bool traced)
{
    // The option is "auto" for the plug-in's own path, "none" to skip the check, or else a path.
    const std::wstring path = m_options.errorLog == L"auto" ? PluginErrorLogPath() : m_options.errorLog;
    if (m_options.errorLog == L"none" || path.empty())
        return;
    CErrorLogCheck log(path, kErrorLogLimit);
    log.Check();
    report.errorLogLines = log.Lines();
    report.errorLogRotated = log.HasBackup();
    for (const std::string& problem : log.Kept())
        report.problems.push_back("error log: " + problem);
    // The log can hold lines of several processes, so only those under the worker's id are judged.
    const auto found = log.Processes().find(report.worker.processId);
    if (!m_expectErrorLogLines) {
        if (found != log.Processes().end())
            report.problems.push_back("error log: lines of the worker where none could be written");
        report.checked.push_back("error log: nothing written, and nothing else lost");
        return;
    }
    if (found == log.Processes().end()) {
        report.problems.push_back("error log: no line of the worker in " + Utf8(path));
        return;
    }
    const CErrorLogCheck::CProcess& worker = found->second;
    report.errorLogRecords = worker.records.size();
    // Rotation may have taken the header away, never doubled it.
    if (worker.headers > 1 || (!log.HasBackup() && worker.headers != 1))
        report.problems.push_back(Format("error log: %u headers of the worker", worker.headers));
    // Converted to the narrow form in which the header lines are held, so the two compare as plain
    // bytes.
    const std::string executable = Ansi(m_folder + L"\\zelstress.exe");
    for (const std::string& line : worker.executables) {
        if (line != executable)
            report.problems.push_back("error log: the header names " + line);
    }
    // Without trace records to match, the check can only ask that the worker's failing calls left
    // at least one record.
    if (!traced) {
        if (worker.records.empty())
            report.problems.push_back("error log: no record of the worker's failing calls");
        report.checked.push_back(Format("error log: %u records of the worker, whole, %s",
            static_cast<unsigned>(worker.records.size()),
            worker.headers == 1 ? "after its one header" : "its header gone with an older rotation"));
        return;
    }
    // The same records as the trace: all of them, or the newest when rotated.
    std::map<std::string, long> balance;
    // Each trace record adds one and each log record takes one away. If the trace has A twice and
    // B once, and the log has A, B and C once each, the balance is 1 for A, 0 for B and -1 for C:
    // one record missing and one unexplained.
    for (const std::string& r : traceRecords)
        ++balance[r];
    for (const std::string& record : worker.records) {
        // Reduces the log's record to its message, the part that is compared with the trace's
        // text.
        std::string message;
        CErrorLogCheck::MessageOf(record, message);
        --balance[message];
    }
    unsigned long missing = 0;
    for (const auto& b : balance) {
        if (b.second > 0)
            missing += static_cast<unsigned long>(b.second);
        // A surplus in the error log is a problem even after a rotation, which can only take
        // records away.
        if (b.second < 0)
            report.problems.push_back(Format("error log: %ld records the trace does not show: ", -b.second) + b.first);
    }
    // With a backup present, missing records may have been rotated out, so they only change the
    // wording of the summary below.
    if (missing && !log.HasBackup())
        report.problems.push_back(Format("error log: %lu records of the trace are missing", missing));
    report.checked.push_back(Format("error log: %u records of the worker, whole, %s, the same as the trace's%s",
        static_cast<unsigned>(worker.records.size()),
        worker.headers == 1 ? "after its one header" : "its header gone with an older rotation",
        !log.HasBackup() ? "" : missing ? " newest (the log was rotated)" :
                                          " (with the backup of a rotation)"));
}
