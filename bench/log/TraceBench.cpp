// What tracing costs the host's read sequence through the real plug-in: per
// file CanRead, OpenPcFile read-only, GetFileInfo, GetPropertyByIndex 0 to 12
// and ClosePcFile. The configuration is read beside the host executable, so
// each setting runs in a copy of this program in a folder of its own:
//   off     no configuration
//   file    the File factory and no filter (a log file, nothing traced)
//   traced  the File factory with CTvxPcXsq, CXsqFringe and CXsqFile traced
// Prints the time of each and the last two as ratios to the first.
// Usage: bench_trace [FILES] (default 300).
// Internally: bench_trace --child FILE_FOLDER FILES BIN_FOLDER
#include "BenchSupport.h"
#include "HostReads.h"
#include "WinCom.h"
#include "WinHandles.h"
#include "ZelXsq.h"
#include <shlwapi.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using bench::Now;
using bench::Median;
using bench::Container;
using bench::WriteFileBytes;
using bench::CanReadThenRead;
using bench::CreatePlugin;

// Timed rounds in one child, and children started per setting. With three settings that makes 9
// children, each reading all files 4 times, warm-up included.
const int kRounds = 3;
const int kPasses = 3;

// The parent writes the files and the child opens them under the names built here, so both must
// pass the same folder and count.
std::wstring FileName(const std::wstring& folder, int n)
{
    return folder + L"\\track" + std::to_wstring(n) + L".xsq";
}

// The sequence over every file, a warm-up round first; prints the median.
int Child(const std::wstring& files, int count, const std::wstring& bin)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 2;
    ITvxPcObject* object = nullptr;
    // The child runs from a copy in a setting's folder, while bin is the folder of the program
    // that was started first; the plug-in DLLs are registered from there if needed.
    const HRESULT hr = CreatePlugin(bin, &object);
    ITvxPcFile* file = nullptr;
    if (FAILED(hr) || FAILED(object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&file))))
        return 2;
    std::vector<double> times;
    int rc = 0;
    // Rounds 0 to 3: round 0 only warms up and its time is dropped, which leaves three values for
    // the median. A failed file ends both loops through rc.
    for (int round = 0; round <= kRounds && rc == 0; ++round) {
        const double start = Now();
        for (int n = 0; n < count && rc == 0; ++n) {
            const win::CBstr name = win::AllocBstr(FileName(files, n));
            if (!CanReadThenRead(object, file, name.Get()))
                rc = 3;
        }
        if (round > 0)
            times.push_back(Now() - start);
    }
    // Both interface pointers have to be released before COM is shut down on this thread.
    file->Release();
    object->Release();
    CoUninitialize();
    // The parent parses this as the child's whole output, so child mode must print nothing else to
    // standard output.
    if (rc == 0)
        std::printf("%.6f\n", Median(times));
    return rc;
}

// The name serves as the subfolder of the host copy and as the label in the results. The
// configuration is a printf format whose single %s takes kFactory, so a literal percent sign in it
// would have to be doubled.
struct Setting {
    const wchar_t* name;
    const char* configuration; // null: none
};

const char kFactory[] = "<FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::File::COutputLogSystemFactory\"/>";

// "off" must stay first: the ratios divide by the times at index 0.
const Setting kSettings[] = {
    {L"off", nullptr},
    {L"file", "<LOG>%s</LOG>"},
    {L"traced",
        "<LOG>%s<FILTERLIST>"
        "<FILTER subject=\"CTvxPcXsq\" minLevel=\"10\" maxLevel=\"10\"/>"
        "<FILTER subject=\"CXsqFringe\" minLevel=\"10\" maxLevel=\"10\"/>"
        "<FILTER subject=\"CXsqFile\" minLevel=\"10\" maxLevel=\"10\"/>"
        "</FILTERLIST></LOG>"},
};

bool WriteText(const std::wstring& path, const std::string& text)
{
    return WriteFileBytes(path, std::vector<BYTE>(text.begin(), text.end()));
}

// Runs one child and reads the seconds it printed; -1 on failure.
double RunChild(const std::wstring& exe, const std::wstring& arguments)
{
    // The pipe handles are created inheritable so that the child can use the write end as its
    // standard output.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    win::CHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &sa, 0))
        return -1;
    // The child has no use for the read end, so it is kept out of the inheritance.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd.Get();
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    // CreateProcessW may modify the command line, so it gets a writable buffer.
    const BOOL started = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The parent's copy of the write end must be closed before the loop below; while it is open,
    // ReadFile would wait on after the child has exited instead of reporting the end of the pipe.
    writeEnd.Reset();
    std::string output;
    char buffer[256];
    DWORD got = 0;
    // Reading to the end before waiting for the process keeps a child from blocking on a full
    // pipe.
    while (started && ReadFile(readEnd.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    readEnd.Reset();
    if (!started)
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    win::CHandle(pi.hThread).Reset();
    win::CHandle(pi.hProcess).Reset();
    // Output that is not a number becomes 0 here, which the caller rejects along with -1.
    return code == 0 ? std::atof(output.c_str()) : -1;
}

// Works by enumeration, since the runs may leave log files whose names are not known here.
// Contents go first, because RemoveDirectoryW only removes an empty folder.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    win::CFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    for (BOOL more = search.IsValid(); more; more = FindNextFileW(search.Get(), &found)) {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(folder + L"\\" + name);
        else
            DeleteFileW((folder + L"\\" + name).c_str());
    }
    // An open search handle would keep the folder in use and its removal from completing.
    search.Reset();
    RemoveDirectoryW(folder.c_str());
}

int Fail(const char* what)
{
    std::fprintf(stderr, "bench_trace: %s failed\n", what);
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Five arguments are the program, --child, the file folder, the count and the program folder,
    // matching the string built for RunChild below.
    if (argc == 5 && wcscmp(argv[1], L"--child") == 0)
        return Child(argv[2], static_cast<int>(wcstol(argv[3], nullptr, 10)), argv[4]);
    bench::PrintArchitecture("bench_trace");
    const int count = argc > 1 ? static_cast<int>(wcstol(argv[1], nullptr, 10)) : 300;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bin = self;
    // Cuts at the last backslash, so C:\bench\bench_trace.exe leaves C:\bench without a trailing
    // separator.
    bin.resize(bin.find_last_of(L'\\'));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of runs made at the same time apart.
    const std::wstring root = std::wstring(temp) + L"zel-bench-trace-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring files = root + L"\\files";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW(files.c_str(), nullptr);
    for (int n = 0; n < count; ++n) {
        if (!WriteFileBytes(FileName(files, n), Container(n)))
            return Fail("writing the files");
    }
    // Filled in the order of kSettings; hosts, times and kSettings share one index from here on.
    std::vector<std::wstring> hosts;
    for (const Setting& setting : kSettings) {
        const std::wstring folder = root + L"\\" + setting.name;
        CreateDirectoryW(folder.c_str(), nullptr);
        hosts.push_back(folder + L"\\bench_trace.exe");
        if (!CopyFileW(self, hosts.back().c_str(), FALSE))
            return Fail("copying the host");
        if (setting.configuration) {
            char xml[1024];
            std::snprintf(xml, sizeof xml, setting.configuration, kFactory);
            if (!WriteText(folder + L"\\ZelXsq.log.xml", xml))
                return Fail("writing a configuration");
        }
    }
    // The settings in turns, so that drift of the machine hits all alike.
    std::vector<std::vector<double>> times(hosts.size());
    // The quotes keep paths with spaces in one argument. Neither path ends in a backslash, which
    // would escape the closing quote.
    const std::wstring arguments = L"--child \"" + files + L"\" " + std::to_wstring(count) + L" \"" + bin + L"\"";
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t i = 0; i < hosts.size(); ++i) {
            const double t = RunChild(hosts[i], arguments);
            if (t <= 0)
                return Fail("a child run");
            times[i].push_back(t);
        }
    }
    // A median of medians: each value is already the median round of one child.
    const double off = Median(times[0]);
    std::printf("host read sequence over %d files, median of %d runs of %d rounds each:\n", count, kPasses, kRounds);
    for (size_t i = 0; i < hosts.size(); ++i) {
        const double t = Median(times[i]);
        // t is the seconds of one round over all files: 0.15 s over 300 files prints 150.0 ms and
        // 0.500 ms per file.
        std::printf("  %-7ls %9.1f ms (%.3f ms per file)", kSettings[i].name, t * 1e3, t * 1e3 / count);
        if (i > 0)
            std::printf("   ratio to off: %.2f", t / off);
        std::printf("\n");
    }
    RemoveTree(root);
    return 0;
}
