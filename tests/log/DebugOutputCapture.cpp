/*
 * Plays the debugger's side of the OutputDebugString protocol: the constructor creates the named
 * events and the shared buffer, a thread copies out each message of this process, and Stop ends
 * that thread and answers the list. The lock guards the list between the two threads.
 */
#include "DebugOutputCapture.h"

namespace {
const DWORD kBufferSize = 4096;
const char kEndMark[] = "zel-capture-end";
} // namespace

CDebugOutputCapture::CDebugOutputCapture()
{
    m_bufferReady.Reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
    // Somebody else already listens in this session. No thread is started, so IsListening answers
    // false and Stop an empty list.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return;
    m_dataReady.Reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
    m_mapping.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, L"DBWIN_BUFFER"));
    if (!m_bufferReady || !m_dataReady || !m_mapping)
        return;
    m_view = static_cast<const BYTE*>(MapViewOfFile(m_mapping.Get(), FILE_MAP_READ, 0, 0, kBufferSize));
    m_stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The thread comes last because Listen uses the view and the events at once.
    if (m_view && m_stop)
        m_thread.Reset(CreateThread(nullptr, 0, Listen, this, 0, nullptr));
}

CDebugOutputCapture::~CDebugOutputCapture()
{
    // The listener reads the view, so it must have ended before the unmapping.
    Stop();
    if (m_view)
        UnmapViewOfFile(m_view);
    // The handles and the lock go with their holders.
}

DWORD WINAPI CDebugOutputCapture::Listen(void* p)
{
    auto* self = static_cast<CDebugOutputCapture*>(p);
    for (;;) {
        // Lets the next writer fill the buffer, so the previous message must have been copied by
        // now.
        SetEvent(self->m_bufferReady.Get());
        HANDLE waits[] = {self->m_dataReady.Get(), self->m_stop.Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
            return 0;
        DWORD pid = *reinterpret_cast<const DWORD*>(self->m_view);
        const char* text = reinterpret_cast<const char*>(self->m_view + sizeof(DWORD));
        std::string message(text, strnlen(text, kBufferSize - sizeof(DWORD)));
        if (pid != GetCurrentProcessId())
            continue;
        if (message == kEndMark)
            return 0;
        self->m_cs.Lock();
        self->m_messages.push_back(message);
        self->m_cs.Unlock();
    }
}

std::vector<std::string> CDebugOutputCapture::Stop()
{
    if (m_thread) {
        // The mark goes through the same buffer, so everything before it has
        // been taken when the listener ends.
        OutputDebugStringA(kEndMark);
        WaitForSingleObject(m_thread.Get(), INFINITE);
        // A later Stop, such as the destructor's, then skips the wait and answers the same
        // messages.
        m_thread.Reset();
    }
    m_cs.Lock();
    std::vector<std::string> out = m_messages;
    m_cs.Unlock();
    return out;
}
