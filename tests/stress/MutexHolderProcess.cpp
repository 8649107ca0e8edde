/*
 * Runs zelstress.exe as a child that takes a mutex, and learns through a named event when it has
 * it. The constructor makes the event, so it exists before Start hands its name to the child.
 */
#include "MutexHolderProcess.h"
#include "TestDir.h"

// Two holders alive in one process need different prefixes, or they share one event.
CMutexHolderProcess::CMutexHolderProcess(const std::wstring& eventPrefix)
    : m_eventName(eventPrefix + std::to_wstring(GetCurrentProcessId())),
      m_held(CreateEventW(nullptr, TRUE, FALSE, m_eventName.c_str()))
{
}

bool CMutexHolderProcess::Start(const std::wstring& mutexName, DWORD holdMilliseconds, const std::wstring& folder)
{
    m_outputPath = folder + L"\\holder.txt";
    return m_process.Start(BinDir() + L"\\zelstress.exe",
        L"abandon-mutex --name " + mutexName + L" --hold-ms " + std::to_wstring(holdMilliseconds) + L" --held-event " +
            m_eventName,
        folder, m_outputPath);
}

bool CMutexHolderProcess::Holds(DWORD milliseconds) const
{
    return WaitForSingleObject(m_held.Get(), milliseconds) == WAIT_OBJECT_0;
}

std::string CMutexHolderProcess::Output() const
{
    return ReadAllText(m_outputPath);
}
