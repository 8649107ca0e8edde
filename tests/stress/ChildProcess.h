// A child process of the stress harness, its output going to a file, waited
// for with a bound; a child still running at the bound (or when the object
// goes) is ended.
#pragma once
#include "WinHandles.h"
#include <windows.h>
#include <string>

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts `exe` with `arguments` in `folder`, its output into `outputPath`.
    bool Start(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder,
        const std::wstring& outputPath);
    // True when it ended within `milliseconds`; otherwise it is ended here.
    bool Wait(DWORD milliseconds);

    DWORD ProcessId() const { return m_processId; }
    DWORD ExitCode() const { return m_exitCode; }

private:
    win::CHandle m_process;
    DWORD m_processId = 0;
    DWORD m_exitCode = STILL_ACTIVE;
};
