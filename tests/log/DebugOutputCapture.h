// Listens on the debugger-output buffer of the session and keeps what this
// process sends there (OutputDebugString without a debugger). A session has
// one such buffer, and writers of other processes wait on its listener: use
// it only in a private prefix, which has a session of its own.
#pragma once
#include "WinHandles.h"
#include "WinLock.h"
#include <windows.h>
#include <string>
#include <vector>

class CDebugOutputCapture {
public:
    CDebugOutputCapture();
    ~CDebugOutputCapture();
    CDebugOutputCapture(const CDebugOutputCapture&) = delete;
    CDebugOutputCapture& operator=(const CDebugOutputCapture&) = delete;

    bool IsListening() const { return m_thread.IsValid(); }
    // Stops listening after the messages sent so far have arrived; answers them.
    std::vector<std::string> Stop();

private:
    static DWORD WINAPI Listen(void* self);

    win::CHandle m_bufferReady;
    win::CHandle m_dataReady;
    win::CHandle m_mapping;
    const BYTE* m_view = nullptr;
    win::CHandle m_stop;
    win::CHandle m_thread;
    win::CCriticalSection m_cs;
    std::vector<std::string> m_messages;
};
