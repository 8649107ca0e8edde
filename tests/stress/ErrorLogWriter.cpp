/*
 * Reads the options of a writer process, then writes numbered records into one error log from
 * several threads that share a single log system. Parse has to succeed before Run, which works
 * from the members Parse filled. Each record's text comes from RecordText alone, so a reader can
 * rebuild it from process, thread and sequence number and compare whole lines.
 */
#include "ErrorLogWriter.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include "StressText.h"
#include "WinHandles.h"
#include <cstdlib>
#include <thread>

namespace {

// Records of different lengths, so that the limit falls inside lines.
std::string Filler(unsigned long sequence)
{
    // Record 10 gets 70 % 61 = 9 letters 'k'. Record 0 gets none, so its text ends in the space
    // after the number.
    return std::string(sequence * 7 % 61, static_cast<char>('a' + sequence % 26));
}

} // namespace

std::string CErrorLogWriter::RecordText(unsigned long processId, unsigned thread, unsigned long sequence)
{
    return Format("00042:[CErrorLogWriter::Run] writer %lX thread %u record %lu %s", processId, thread, sequence,
        Filler(sequence).c_str());
}

bool CErrorLogWriter::Parse(const std::vector<std::wstring>& args, std::wstring& error)
{
    // Stops before a last name without a value; the odd count is refused after the loop.
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::wstring& name = args[i];
        const std::wstring& value = args[i + 1];
        if (name == L"--path")
            m_path = value;
        else if (name == L"--limit")
            m_limit = wcstoul(value.c_str(), nullptr, 0);
        else if (name == L"--count")
            m_count = wcstoul(value.c_str(), nullptr, 10);
        else if (name == L"--threads")
            m_threads = static_cast<unsigned>(wcstoul(value.c_str(), nullptr, 10));
        else if (name == L"--start-event")
            m_startEvent = value;
        else {
            error = L"unknown option " + name;
            return false;
        }
    }
    if (args.size() % 2 || m_path.empty() || m_threads == 0) {
        error = L"needs --path and pairs of names and values";
        return false;
    }
    return true;
}

int CErrorLogWriter::Run()
{
    qxLogSys::CRef<qxLogSys::CLogSysInfo> settings(new qxLogSys::CLogSysInfo());
    qxLogSys::CLogSys logSys(L"StressWriter", settings.Get(), m_path.c_str(), m_limit, false);
    // An event that cannot be opened, or is not set within a minute, only means that writing
    // starts anyway.
    if (!m_startEvent.empty()) {
        win::CHandle start(OpenEventW(SYNCHRONIZE, FALSE, m_startEvent.c_str()));
        if (start.Get()) {
            WaitForSingleObject(start.Get(), 60000);
            start.Reset();
        }
    }
    const unsigned long processId = GetCurrentProcessId();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < m_threads; ++t) {
        // The thread number is copied because the loop goes on changing it; the rest is shared and
        // outlives the threads through the joins.
        threads.emplace_back([&, t] {
            for (unsigned long s = 0; s < m_count; ++s)
                logSys.WriteErrorLog(WideFromUtf8(RecordText(processId, t, s)).c_str());
        });
    }
    for (std::thread& t : threads)
        t.join();
    printf("writer %lX: %lu records from %u threads\n", processId, m_count * m_threads, m_threads);
    return 0;
}
