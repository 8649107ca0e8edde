#include "FileWriteTap.h"
#include "ImportTap.h"
#include "StreamTap.h"
#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <vector>

namespace {

using CreateFileWFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using SetEndOfFileFn = BOOL(WINAPI*)(HANDLE);
using FlushFileBuffersFn = BOOL(WINAPI*)(HANDLE);

// The DLL calls on one thread at a time here (the writer drives it from its
// main thread), so plain globals do.
struct TapState {
    std::wstring target;         // full path, lower case
    std::vector<HANDLE> handles; // open handles of the target
    unsigned long ulChanges = 0;
    // Compared only after a change has been counted, so 0 never matches.
    unsigned long ulKillAt = 0;
    CFileWriteTap::Cut cut = CFileWriteTap::Cut::kNone;
    // The real functions, stored by Install through kWrappers; the wrappers call them.
    CreateFileWFn createFile = nullptr;
    CloseHandleFn closeHandle = nullptr;
    WriteFileFn writeFile = nullptr;
    SetEndOfFileFn setEndOfFile = nullptr;
    FlushFileBuffersFn flushFileBuffers = nullptr;
};
TapState g_tap;

// The target and each path the DLL opens both go through here, so a relative path or other letter
// case still matches. A full path that does not fit the buffer is compared as it was given.
std::wstring FullLowerPath(LPCWSTR path)
{
    wchar_t full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(path, MAX_PATH * 2, full, nullptr);
    std::wstring result = n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : std::wstring(path);
    std::transform(result.begin(), result.end(), result.begin(), [](wchar_t c) { return std::towlower(c); });
    return result;
}

bool IsTarget(HANDLE h)
{
    return std::find(g_tap.handles.begin(), g_tap.handles.end(), h) != g_tap.handles.end();
}

// Every line goes out at once: a kill loses what is still buffered.
void Report(const char* kind, unsigned long ulSize, ULONGLONG ullAt)
{
    std::printf("change %lu %s %lu at %llu\n", g_tap.ulChanges, kind, ulSize, ullAt);
    std::fflush(stdout);
}

// TerminateProcess runs no destructors, exit handlers or DLL detach code, so the plug-in gets no
// chance to tidy up the file. The loop keeps control from ever returning to the wrapper.
[[noreturn]] void EndHard()
{
    TerminateProcess(GetCurrentProcess(), CFileWriteTap::kKilledExitCode);
    for (;;)
        Sleep(INFINITE);
}

// Expects the current change to be counted already: with a kill at 3, changes 1 and 2 pass and the
// third matches.
bool IsKillPoint()
{
    return g_tap.cut != CFileWriteTap::Cut::kNone && g_tap.ulChanges == g_tap.ulKillAt;
}

HANDLE WINAPI TapCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
    DWORD disposition, DWORD flags, HANDLE templateFile)
{
    const HANDLE h = g_tap.createFile(path, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE && path && FullLowerPath(path) == g_tap.target)
        g_tap.handles.push_back(h);
    return h;
}

BOOL WINAPI TapCloseHandle(HANDLE h)
{
    // Does nothing for a handle of another file, which is not in the list.
    g_tap.handles.erase(std::remove(g_tap.handles.begin(), g_tap.handles.end(), h), g_tap.handles.end());
    return g_tap.closeHandle(h);
}

BOOL WINAPI TapWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (!IsTarget(h))
        return g_tap.writeFile(h, data, size, written, overlapped);
    ++g_tap.ulChanges;
    Report("write", size, ImportTap::FilePosition(h));
    if (IsKillPoint() && g_tap.cut == CFileWriteTap::Cut::kHalf) {
        DWORD half = 0;
        g_tap.writeFile(h, data, size / 2, &half, overlapped);
        EndHard();
    }
    const BOOL ok = g_tap.writeFile(h, data, size, written, overlapped);
    if (IsKillPoint())
        EndHard();
    return ok;
}

BOOL WINAPI TapSetEndOfFile(HANDLE h)
{
    if (!IsTarget(h))
        return g_tap.setEndOfFile(h);
    ++g_tap.ulChanges;
    Report("truncate", 0, ImportTap::FilePosition(h));
    const BOOL ok = g_tap.setEndOfFile(h);
    if (IsKillPoint())
        EndHard();
    return ok;
}

void ReportFlush()
{
    std::printf("flush after change %lu\n", g_tap.ulChanges);
    std::fflush(stdout);
}

BOOL WINAPI TapFlushFileBuffers(HANDLE h)
{
    if (IsTarget(h))
        ReportFlush();
    return g_tap.flushFileBuffers(h);
}

// The same changes, made through a stream.
class CCountingStream : public CStreamTap {
public:
    using CStreamTap::CStreamTap;

protected:
    HRESULT OnWrite(ULONGLONG ullAt, const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        ++g_tap.ulChanges;
        Report("write", cb, ullAt);
        if (IsKillPoint() && g_tap.cut == CFileWriteTap::Cut::kHalf) {
            ULONG half = 0;
            Inner()->Write(pv, cb / 2, &half);
            EndHard();
        }
        const HRESULT hr = Inner()->Write(pv, cb, pcbWritten);
        if (IsKillPoint())
            EndHard();
        return hr;
    }
    HRESULT OnSetSize(ULONGLONG ullSize) override
    {
        ++g_tap.ulChanges;
        Report("truncate", 0, ullSize);
        const HRESULT hr = CStreamTap::OnSetSize(ullSize);
        if (IsKillPoint())
            EndHard();
        return hr;
    }
    HRESULT OnCommit(DWORD flags) override
    {
        ReportFlush();
        return CStreamTap::OnCommit(flags);
    }
};

const ImportTap::Hook kHooks[] = {
    {"CreateFileW", reinterpret_cast<void*>(&TapCreateFileW), reinterpret_cast<void**>(&g_tap.createFile)},
    {"CloseHandle", reinterpret_cast<void*>(&TapCloseHandle), reinterpret_cast<void**>(&g_tap.closeHandle)},
    {"WriteFile", reinterpret_cast<void*>(&TapWriteFile), reinterpret_cast<void**>(&g_tap.writeFile)},
    {"SetEndOfFile", reinterpret_cast<void*>(&TapSetEndOfFile), reinterpret_cast<void**>(&g_tap.setEndOfFile)},
    {"FlushFileBuffers", reinterpret_cast<void*>(&TapFlushFileBuffers),
        reinterpret_cast<void**>(&g_tap.flushFileBuffers)},
};

} // namespace

bool CFileWriteTap::Install(HMODULE module, const std::wstring& targetPath, std::string& error)
{
    g_tap.target = FullLowerPath(targetPath.c_str());
    return ImportTap::Install(module, "kernel32.dll", kHooks, error);
}

IStream* CFileWriteTap::TapStream(IStream* pStream)
{
    return new CCountingStream(pStream);
}

// Does not reset the count: ulAt is numbered from the first change seen after Install.
void CFileWriteTap::KillAt(unsigned long ulAt, Cut cut)
{
    g_tap.ulKillAt = ulAt;
    g_tap.cut = cut;
}

unsigned long CFileWriteTap::Changes()
{
    return g_tap.ulChanges;
}
