// Error records per second into one machine-wide error log, from one process
// and from four processes at once, against a baseline measured in the same
// run: the same lines appended with one open-append-close per line under a
// named mutex, which is the least that a log shared by processes and always
// complete on disk can do. Prints records per second and the ratio of the
// times (error log / baseline); exits 1 when a ratio is above 1.3.
// Usage: bench_errorlog [RECORDS_PER_PROCESS] (default 2000).
// Internally: bench_errorlog --child log|base PATH RECORDS TAG
#include "BenchSupport.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include "WinHandles.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Now;
using bench::Median;

const wchar_t kText[] = L"00042:[CXsqFringe::GetPropertyCount] File has not opened yet.";
const DWORD kLimit = 0x200000;
const int kRounds = 5;
const double kMaxRatio = 1.3;

std::wstring Name(const std::wstring& tag, const wchar_t* what)
{
    return L"zel-bench-errorlog-" + tag + L"-" + what;
}

// One line as the error log writes it, appended with open, write, close.
void BaselineLine(HANDLE mutex, const std::wstring& path)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t line[1100];
    _snwprintf(line, 1099, L"[%04d/%02d/%02d %02d:%02d:%02d][%X] %s\r\n", t.wYear, t.wMonth, t.wDay, t.wHour,
        t.wMinute, t.wSecond, static_cast<unsigned>(GetCurrentProcessId()), kText);
    line[1099] = 0;
    char ansi[1100];
    const int n = WideCharToMultiByte(CP_ACP, 0, line, -1, ansi, sizeof ansi, nullptr, nullptr) - 1;
    WaitForSingleObject(mutex, INFINITE);
    win::CHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() != INVALID_HANDLE_VALUE) {
        SetFilePointer(file.Get(), 0, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(file.Get(), ansi, static_cast<DWORD>(n), &written, nullptr);
        file.Reset();
    }
    ReleaseMutex(mutex);
}

int Child(const std::wstring& kind, const std::wstring& path, long records, const std::wstring& tag)
{
    win::CHandle ready(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, Name(tag, L"ready").c_str()));
    win::CHandle done(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, Name(tag, L"done").c_str()));
    win::CHandle go(OpenEventW(SYNCHRONIZE, FALSE, Name(tag, L"go").c_str()));
    if (!ready.IsValid() || !done.IsValid() || !go.IsValid())
        return 2;
    qxLogSys::CRef<qxLogSys::CLogSysInfo> settings(new qxLogSys::CLogSysInfo());
    std::unique_ptr<qxLogSys::CLogSys> logSys(
        new qxLogSys::CLogSys(L"ZelBench", settings.Get(), path.c_str(), kLimit, false));
    win::CHandle mutex(CreateMutexW(nullptr, FALSE, (L"Global\\" + Name(tag, L"baseline")).c_str()));
    const bool log = kind == L"log";
    ReleaseSemaphore(ready.Get(), 1, nullptr);
    WaitForSingleObject(go.Get(), INFINITE);
    for (long i = 0; i < records; ++i) {
        if (log)
            logSys->WriteErrorLog(kText);
        else
            BaselineLine(mutex.Get(), path);
    }
    ReleaseSemaphore(done.Get(), 1, nullptr);
    return 0;
}

// Runs `processes` children of `kind` writing into a fresh file; answers the
// seconds from the start signal to the last child's last record, or -1.
double Run(const std::wstring& self, const std::wstring& kind, int processes, long records, const std::wstring& path)
{
    DeleteFileW(path.c_str());
    static int runs = 0;
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++runs);
    win::CHandle ready(CreateSemaphoreW(nullptr, 0, processes, Name(tag, L"ready").c_str()));
    win::CHandle done(CreateSemaphoreW(nullptr, 0, processes, Name(tag, L"done").c_str()));
    win::CHandle go(CreateEventW(nullptr, TRUE, FALSE, Name(tag, L"go").c_str()));
    std::vector<HANDLE> children;
    for (int i = 0; i < processes; ++i) {
        std::wstring command = L"\"" + self + L"\" --child " + kind + L" \"" + path + L"\" " +
            std::to_wstring(records) + L" " + tag;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(self.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return -1;
        win::CHandle(pi.hThread).Reset();
        children.push_back(pi.hProcess);
    }
    for (int i = 0; i < processes; ++i) {
        if (WaitForSingleObject(ready.Get(), 60000) != WAIT_OBJECT_0)
            return -1;
    }
    const double start = Now();
    SetEvent(go.Get());
    for (int i = 0; i < processes; ++i) {
        if (WaitForSingleObject(done.Get(), 600000) != WAIT_OBJECT_0)
            return -1;
    }
    const double seconds = Now() - start;
    WaitForMultipleObjects(static_cast<DWORD>(children.size()), children.data(), TRUE, INFINITE);
    bool failed = false;
    for (HANDLE child : children) {
        // The list stays raw for WaitForMultipleObjects; each is closed here.
        const win::CHandle owned(child);
        DWORD code = 1;
        GetExitCodeProcess(child, &code);
        failed = failed || code != 0;
    }
    return failed ? -1 : seconds;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 6 && wcscmp(argv[1], L"--child") == 0)
        return Child(argv[2], argv[3], wcstol(argv[4], nullptr, 10), argv[5]);
    bench::PrintArchitecture("bench_errorlog");
    const long records = argc > 1 ? wcstol(argv[1], nullptr, 10) : 2000;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"zel-bench-errorlog-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\ZelBench.log";

    int rc = 0;
    for (int processes : {1, 4}) {
        // Both kinds in turns, so that drift of the machine hits both alike.
        std::vector<double> log, base;
        for (int round = 0; round < kRounds; ++round) {
            const double l = Run(self, L"log", processes, records, path);
            const double b = Run(self, L"base", processes, records, path);
            if (l < 0 || b < 0) {
                std::fprintf(stderr, "bench_errorlog: a run with %d process(es) failed\n", processes);
                return 2;
            }
            log.push_back(l);
            base.push_back(b);
        }
        const double l = Median(log), b = Median(base);
        const double total = static_cast<double>(records) * processes;
        std::printf("%d process(es), %ld records each:\n", processes, records);
        std::printf("  error log:                     %10.0f records/s (%.3f s)\n", total / l, l);
        std::printf("  baseline open-append-close:    %10.0f records/s (%.3f s)\n", total / b, b);
        std::printf("  ratio error log / baseline:    %10.2f (at most %.1f)\n", l / b, kMaxRatio);
        if (l / b > kMaxRatio)
            rc = 1;
    }
    DeleteFileW(path.c_str());
    DeleteFileW((path + L".bak").c_str());
    RemoveDirectoryW(folder.c_str());
    if (rc)
        std::printf("FAIL: the error log is more than %.1f times slower than the baseline\n", kMaxRatio);
    return rc;
}
