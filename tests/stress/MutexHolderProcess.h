// A zelstress process that takes a named mutex, sets an event of this test
// process once it holds it and ends a given time later without releasing it:
// the mutex is left abandoned or, held long enough, stands for a process that
// hangs holding it.
#pragma once
#include "ChildProcess.h"
#include "NamedCase.h"
#include "WinHandles.h"
#include <windows.h>
#include <string>

class CMutexHolderProcess {
public:
    // `eventPrefix` and this process's id name the event.
    explicit CMutexHolderProcess(const std::wstring& eventPrefix);

    // Starts the holder of `mutexName` in `folder`, its output into
    // holder.txt there.
    bool Start(const std::wstring& mutexName, DWORD holdMilliseconds, const std::wstring& folder);
    // True once it holds the mutex, within `milliseconds`.
    bool Holds(DWORD milliseconds) const;
    // True when it ended within `milliseconds`; otherwise it is ended here.
    bool Wait(DWORD milliseconds) { return m_process.Wait(milliseconds); }
    DWORD ExitCode() const { return m_process.ExitCode(); }
    // What it printed.
    std::string Output() const;

private:
    std::wstring m_eventName;
    win::CHandle m_held;
    std::wstring m_outputPath;
    CChildProcess m_process;
};

// A mutex left abandoned: the holder ends before the next one comes for it
// (`endsFirst`), or while that one waits.
struct CAbandonCase : CNamedCase<> {
    DWORD holdMilliseconds;
    bool endsFirst;
};
