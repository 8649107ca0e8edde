#include "DebugOutputCapture.h"

namespace {
const DWORD kBufferSize = 4096;
const char kEndMark[] = "zel-capture-end";
} // namespace

CDebugOutputCapture::CDebugOutputCapture()
{
    InitializeCriticalSection(&m_cs);
    m_bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return;
    m_dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, L"DBWIN_BUFFER");
    if (!m_bufferReady || !m_dataReady || !m_mapping)
        return;
    m_view = static_cast<const BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, kBufferSize));
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_view && m_stop)
        m_thread = CreateThread(nullptr, 0, Listen, this, 0, nullptr);
}

CDebugOutputCapture::~CDebugOutputCapture()
{
    Stop();
    if (m_view)
        UnmapViewOfFile(m_view);
    for (HANDLE h : {m_mapping, m_dataReady, m_bufferReady, m_stop})
        if (h)
            CloseHandle(h);

    DeleteCriticalSection(&m_cs);
}

DWORD WINAPI CDebugOutputCapture::Listen(void* p)
{
    auto* self = static_cast<CDebugOutputCapture*>(p);
    for (;;) {
        SetEvent(self->m_bufferReady);
        HANDLE waits[] = {self->m_dataReady, self->m_stop};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
            return 0;
        DWORD pid = *reinterpret_cast<const DWORD*>(self->m_view);
        const char* text = reinterpret_cast<const char*>(self->m_view + sizeof(DWORD));
        std::string message(text, strnlen(text, kBufferSize - sizeof(DWORD)));
        if (pid != GetCurrentProcessId())
            continue;
        if (message == kEndMark)
            return 0;
        EnterCriticalSection(&self->m_cs);
        self->m_messages.push_back(message);
        LeaveCriticalSection(&self->m_cs);
    }
}

std::vector<std::string> CDebugOutputCapture::Stop()
{
    if (m_thread) {
        // The mark goes through the same buffer, so everything before it has
        // been taken when the listener ends.
        OutputDebugStringA(kEndMark);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    EnterCriticalSection(&m_cs);
    std::vector<std::string> out = m_messages;
    LeaveCriticalSection(&m_cs);
    return out;
}
