// Cost of the host's read sequence through the plug-in, against what such a
// sequence cannot avoid, both measured in this run:
//  1. per file CanRead, OpenPcFile read-only, GetFileInfo, GetPropertyByIndex
//     of every index and ClosePcFile, over 2,000 files; the baseline makes only the
//     system calls the sequence needs (existence test, attributes, two opens,
//     the two header reads, the closes). Prints the ratio, and the share of
//     the sequence spent in the host's property-definition checks (one new
//     host object per check, one per property and file), timed on their own.
//  2. private bytes before and after 100,000 open/read/close cycles; exits 1
//     when they grew by more than 1 MiB.
// Usage: bench_track [CYCLES] (default 100000).
#include "BenchSupport.h"
#include "HostReads.h"
#include "WinCom.h"
#include "WinHandles.h"
#include "ZelXsq.h"
#include "ZelXsqProperties.h"
#include <psapi.h>
#include <shlwapi.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::Now;
using bench::Median;
using bench::Container;
using bench::WriteFileBytes;
using bench::ReadTrack;
using bench::CanReadThenRead;

const int kFiles = 2000;
const int kRounds = 3;
const long kProperties = ZEL_PROPERTY_COUNT;
const SIZE_T kGrowthLimit = 1 << 20;
const DWORD kHeaderRegion = 1024 + 16 + 80;

// A temporary folder of files, removed with them.
class CFolder {
public:
    CFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        m_path = std::wstring(base) + L"zel-bench-track-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~CFolder()
    {
        for (const std::wstring& file : m_files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;
    std::wstring Add(const std::wstring& name)
    {
        m_files.push_back(m_path + L"\\" + name);
        return m_files.back();
    }
    const std::vector<std::wstring>& Files() const { return m_files; }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
};

// The folder of this program, where the DLLs are built beside it.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    PathRemoveFileSpecW(path);
    return path;
}

bool HostSequence(ITvxPcObject* object, ITvxPcFile* file, const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths) {
        const win::CBstr name = win::AllocBstr(path);
        if (!CanReadThenRead(object, file, name.Get()))
            return false;
    }
    return true;
}

// Only the calls the sequence cannot do without.
bool Baseline(const std::vector<std::wstring>& paths)
{
    std::vector<BYTE> buffer(kHeaderRegion);
    for (const std::wstring& path : paths) {
        if (!PathFileExistsW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return false;
        for (int open = 0; open < 2; ++open) {
            win::CHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD read = 0;
            if (file.Get() == INVALID_HANDLE_VALUE || !ReadFile(file.Get(), buffer.data(), kHeaderRegion, &read, nullptr))
                return false;
        }
    }
    return true;
}

// The host's property-definition checks of the sequence, on their own.
bool DefinitionChecks(int files)
{
    for (int i = 0; i < files * kProperties; ++i) {
        ITvxPropertyDefinition* definition = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TvxPropertyDefinition, nullptr, CLSCTX_ALL, IID_ITvxPropertyDefinition,
                reinterpret_cast<void**>(&definition))))
            return false;
        const HRESULT hr = definition->CheckPropertyId(zelProp_duration + i % 16);
        definition->Release();
        if (FAILED(hr))
            return false;
    }
    return true;
}

SIZE_T PrivateBytes()
{
    // Wine fills PagefileUsage (committed private memory), not PrivateUsage.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "bench_track: %s failed\n", what);
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    bench::PrintArchitecture("bench_track");
    const long cycles = argc > 1 ? wcstol(argv[1], nullptr, 10) : 100000;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return Fail("CoInitializeEx");
    int rc = 0;
    {
        CFolder folder;
        for (int n = 0; n < kFiles; ++n) {
            if (!WriteFileBytes(folder.Add(L"track" + std::to_wstring(n) + L".xsq"), Container(n)))
                return Fail("writing the files");
        }
        ITvxPcObject* object = nullptr;
        ITvxPcFile* file = nullptr;
        if (FAILED(bench::CreatePlugin(ProgramFolder(), &object)) ||
            FAILED(object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&file))))
            return Fail("creating the plug-in");

        // Warm both up once, then take them in turns so drift hits both alike.
        if (!HostSequence(object, file, folder.Files()) || !Baseline(folder.Files()) || !DefinitionChecks(kFiles / 10))
            return Fail("the first round");
        std::vector<double> sequence, baseline, checks;
        for (int round = 0; round < kRounds; ++round) {
            double t = Now();
            if (!HostSequence(object, file, folder.Files()))
                return Fail("the host sequence");
            sequence.push_back(Now() - t);
            t = Now();
            if (!Baseline(folder.Files()))
                return Fail("the baseline");
            baseline.push_back(Now() - t);
            t = Now();
            if (!DefinitionChecks(kFiles))
                return Fail("the definition checks");
            checks.push_back(Now() - t);
        }
        const double s = Median(sequence), b = Median(baseline), c = Median(checks);
        std::printf("host read sequence, %d files:   %9.1f ms (%.3f ms per file)\n", kFiles, s * 1e3, s * 1e3 / kFiles);
        std::printf("baseline system calls, %d files: %8.1f ms (%.3f ms per file)\n", kFiles, b * 1e3, b * 1e3 / kFiles);
        std::printf("ratio sequence / baseline:         %9.2f\n", s / b);
        std::printf("property-definition checks:        %9.1f ms (%ld per file), %.1f%% of the sequence\n", c * 1e3,
            kProperties, 100.0 * c / s);

        // Memory: a first batch settles caches and heaps, then the count runs.
        const win::CBstr name = win::AllocBstr(folder.Files()[0]);
        for (int i = 0; i < 1000; ++i)
            ReadTrack(file, name.Get());
        const SIZE_T before = PrivateBytes();
        for (long i = 0; i < cycles; ++i) {
            if (!ReadTrack(file, name.Get()))
                return Fail("an open/read/close cycle");
        }
        const SIZE_T after = PrivateBytes();
        const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
        std::printf("private bytes: %.1f KiB before, %.1f KiB after %ld open/read/close cycles: grew %lld bytes"
                    " (limit %lu)\n",
            before / 1024.0, after / 1024.0, cycles, growth, static_cast<unsigned long>(kGrowthLimit));
        if (growth > static_cast<long long>(kGrowthLimit)) {
            std::printf("FAIL: private bytes grew by more than 1 MiB\n");
            rc = 1;
        }
        file->Release();
        object->Release();
    }
    CoUninitialize();
    return rc;
}
