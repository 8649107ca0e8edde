/*
 * Takes a named mutex, reports that through an event, sleeps and ends the process without a
 * release. Run needs the name that Parse has checked.
 */
#include "MutexAbandoner.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>

bool CMutexAbandoner::Parse(const std::vector<std::wstring>& args, std::wstring& error)
{
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == L"--name")
            m_name = args[i + 1];
        else if (args[i] == L"--hold-ms")
            m_holdMilliseconds = wcstoul(args[i + 1].c_str(), nullptr, 10);
        else if (args[i] == L"--held-event")
            m_heldEvent = args[i + 1];
        else {
            error = L"unknown option " + args[i];
            return false;
        }
    }
    if (args.size() % 2 || m_name.empty()) {
        error = L"needs --name";
        return false;
    }
    return true;
}

void CMutexAbandoner::Run()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, m_name.c_str());
    // WAIT_ABANDONED also gives ownership, so a mutex left by an earlier holder still leads to
    // exit code 0.
    const DWORD waited = mutex ? WaitForSingleObject(mutex, 60000) : WAIT_FAILED;
    printf("abandon-mutex: wait answered %lu\n", waited);
    // Flushed before the sleep, so the line is out even if the process is terminated while
    // holding.
    fflush(stdout);
    if (!m_heldEvent.empty()) {
        HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, m_heldEvent.c_str());
        if (held)
            SetEvent(held);
    }
    Sleep(m_holdMilliseconds);
    // Ends owning it: the system marks the mutex abandoned.
    ExitProcess(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED ? 0 : 1);
}
