// Keeps the calling thread's last Win32 error across a scope of the log's
// own calls. A failure message shows the error of the call that failed, read
// when its record is made; the log's mutexes, files, thread slots and the
// external module set errors of their own, so every way into the log that
// can run between a failed call and such a read (a record written before it,
// a trace line, the external module) holds one of these.
#pragma once
#include <windows.h>

class CLastErrorKeeper {
public:
    CLastErrorKeeper() : m_dwError(GetLastError()) {}
    ~CLastErrorKeeper() { SetLastError(m_dwError); }
    CLastErrorKeeper(const CLastErrorKeeper&) = delete;
    CLastErrorKeeper& operator=(const CLastErrorKeeper&) = delete;

private:
    const DWORD m_dwError;
};
