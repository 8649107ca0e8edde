// Costs of the tag writer, each against a baseline from the same run:
//  1. growing a 100-byte tag on a 64 MiB file, power-safe (every chunk kept
//     in a slot that is flushed before the chunk moves), against the durable
//     copy: the same bytes moved within one file through 64 KiB
//     ReadFile/WriteFile and one flush at the end (goal 2.5, bound 3.0: the
//     journal writes each chunk twice and flushes once a chunk); the room
//     the journal takes beyond the new size is printed with it;
//  2. rewriting a 1024-byte tag on a 64 MiB file, against the same on a
//     64 KiB file (ratio at most 1.5: the cost must not follow the file size);
//  3. finishing a 64 MiB growth cut off before its first chunk moved, at the
//     next read-write open, against the same copy (reported, no bound).
// With --large, only the growth of a 1 GiB file against its copy (no bound).
// Exits 1 when a ratio is above its bound.
#include "BenchSupport.h"
#include "FileStorage.h"
#include "WinHandles.h"
#include "WriteJournal.h"
#include "XsqFile.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::Now;
using bench::Median;

const DWORD kChunk = 0x10000;
const ULONGLONG kLargeFile = 64ull << 20;
const ULONGLONG kHugeFile = 1ull << 30;
const ULONGLONG kSmallFile = 64ull << 10;
const double kGrowthGoal = 2.5;
const double kGrowthBound = 3.0;
const double kRewriteBound = 1.5;

bool Fail(const char* what)
{
    std::fprintf(stderr, "bench_container: %s failed (%lu)\n", what, GetLastError());
    return false;
}

// A container of `size` bytes whose tag is `tagTotal` bytes (a title frame
// and padding), then headers and patterned audio bytes.
bool MakeFile(const std::wstring& path, ULONGLONG size, unsigned long tagTotal)
{
    std::vector<BYTE> chunk(kChunk);
    win::CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return Fail("CreateFileW");
    for (ULONGLONG at = 0; at < size; at += kChunk) {
        const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(kChunk, size - at));
        for (DWORD i = 0; i < n; ++i)
            chunk[i] = static_cast<BYTE>((at + i) * 131 + 7);
        if (at == 0) {
            const unsigned long s = tagTotal - 10;
            const BYTE header[] = {'I', 'D', '3', 4, 0, 0, 0, 0, static_cast<BYTE>(s / 128), static_cast<BYTE>(s % 128),
                'T', 'I', 'T', '2', 0, 0, 0, 4, 0, 0, 0, 'O', 'l', 'd', 0};
            std::fill(chunk.begin(), chunk.begin() + tagTotal, 0);
            std::copy(header, header + sizeof header, chunk.begin());
        }
        DWORD written = 0;
        if (!WriteFile(file.Get(), chunk.data(), n, &written, nullptr) || written != n)
            return Fail("WriteFile");
    }
    // A user's file is on disk before it is changed; flushing it here keeps
    // its first write-out out of the times measured.
    return FlushFileBuffers(file.Get()) ? true : Fail("FlushFileBuffers");
}

// The baseline: the bytes behind the tag moved up by 924 within the file,
// 64 KiB at a time from the far end, with plain ReadFile/WriteFile.
bool CopyWithinFile(const std::wstring& path, ULONGLONG from, ULONGLONG length, ULONGLONG distance)
{
    win::CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return Fail("CreateFileW");
    std::vector<BYTE> buffer(kChunk);
    for (ULONGLONG done = 0; done < length;) {
        const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(kChunk, length - done));
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(from + length - done - n);
        DWORD count = 0;
        if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
            !ReadFile(file.Get(), buffer.data(), n, &count, nullptr) || count != n)
            return Fail("ReadFile");
        at.QuadPart += static_cast<LONGLONG>(distance);
        if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
            !WriteFile(file.Get(), buffer.data(), n, &count, nullptr) || count != n)
            return Fail("WriteFile");
        done += n;
    }
    // A durable write is compared with a durable copy.
    return FlushFileBuffers(file.Get()) ? true : Fail("FlushFileBuffers");
}

// The tag a growth writes: an empty title.
std::vector<BYTE> NewTag()
{
    std::vector<BYTE> tag(CWriteJournal::kTagSize);
    const BYTE header[] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x07, 0x76, 'T', 'I', 'T', '2', 0, 0, 0, 2, 0, 0, 0, 0};
    std::copy(header, header + sizeof header, tag.begin());
    return tag;
}

// The room the journal of a growth of a 100-byte tag takes beyond the new size.
double ExtraMiB(ULONGLONG size)
{
    const CWriteJournal journal(size, 100, NewTag().data());
    return static_cast<double>(journal.ExtraSize()) / (1 << 20);
}

// The state a growth leaves when it is cut off right after its journal was
// claimed: everything is still to move.
bool CutOffGrowth(const std::wstring& path)
{
    if (!MakeFile(path, kLargeFile, 100))
        return false;
    win::CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return Fail("CreateFileW");
    const std::vector<BYTE> tag = NewTag();
    std::vector<BYTE> buffer(kChunk);
    CWriteJournal journal(kLargeFile, 100, tag.data());
    CFileStorage storage(file.Get());
    return journal.Begin(storage, buffer.data(), kChunk) && storage.Flush() ? true : Fail("Begin");
}

bool Repair(const std::wstring& path)
{
    CXsqFile file;
    return SUCCEEDED(file.Open(path, false)) ? true : Fail("Open");
}

bool PutTitle(const std::wstring& path, const wchar_t* title)
{
    CXsqFile file;
    TagProperties values;
    values.Text(zelProp_title).m_strText = title;
    values.Text(zelProp_title).m_ulCharCode = kCharCodeUtf16;
    return SUCCEEDED(file.Open(path, false)) && SUCCEEDED(file.PutProperties(&values)) ? true : Fail("PutProperties");
}

// Median seconds of `runs` timed calls of each of two operations, taken in
// turns so that a change in machine load falls on both alike. Each timed call
// follows an untimed preparation.
template <class Prepare, class RunA, class RunB>
std::pair<double, double> MeasurePair(int runs, Prepare prepare, RunA runA, RunB runB, bool* ok)
{
    std::vector<double> timesA, timesB;
    for (int i = 0; i < runs && *ok; ++i) {
        double start = 0;
        *ok = prepare();
        start = Now();
        *ok = *ok && runA();
        timesA.push_back(Now() - start);
        *ok = *ok && prepare();
        start = Now();
        *ok = *ok && runB();
        timesB.push_back(Now() - start);
    }
    return {Median(timesA), Median(timesB)};
}

// The growth of a file of `size` bytes and its durable copy, `runs` of each.
bool MeasureGrowth(const std::wstring& path, ULONGLONG size, int runs, double* pGrowth, double* pCopy)
{
    bool ok = true;
    const auto times = MeasurePair(
        runs, [&] { return MakeFile(path, size, 100); },
        [&] { return CopyWithinFile(path, 100, size - 100, 924); }, [&] { return PutTitle(path, L"Grown"); }, &ok);
    *pCopy = times.first;
    *pGrowth = times.second;
    return ok;
}

void PrintGrowth(const char* what, ULONGLONG size, double growth, double copy)
{
    std::printf("power-safe tag growth, %s file, 100-byte tag: %.1f ms; durable 64 KiB copy of the same bytes: %.1f ms\n",
        what, growth * 1000, copy * 1000);
    std::printf("  ratio %.3f (goal %.1f, at most %.1f); extra space during the write: %.2f MiB\n", growth / copy,
        kGrowthGoal, kGrowthBound, ExtraMiB(size));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    bench::PrintArchitecture("bench_container");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = temp;
    bool bLarge = false;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--large")
            bLarge = true;
        else
            folder = argv[i];
    }
    const std::wstring large = folder + L"\\zel-bench-large.xsq";
    const std::wstring small = folder + L"\\zel-bench-small.xsq";
    double growth = 0, copy = 0;

    if (bLarge) {
        // Every chunk at the longest, over a file the page cache may not hold.
        const bool ok = MeasureGrowth(large, kHugeFile, 3, &growth, &copy);
        DeleteFileW(large.c_str());
        if (!ok)
            return 2;
        PrintGrowth("1 GiB", kHugeFile, growth, copy);
        return 0;
    }

    // 1. Growth of a 100-byte tag against the durable copy of the same bytes.
    bool ok = MeasureGrowth(large, kLargeFile, 11, &growth, &copy);
    // 2. Rewriting a 1024-byte tag: nothing moves, whatever the file size.
    const int callsPerRun = 50;
    auto rewrite = [&](const std::wstring& path) {
        return [&, path] {
            for (int i = 0; i < callsPerRun; ++i) {
                if (!PutTitle(path, i % 2 ? L"Odd" : L"Even"))
                    return false;
            }
            return true;
        };
    };
    // 3. Finishing a cut-off growth, against the same copy.
    const auto repairTimes = MeasurePair(
        5, [&] { return CutOffGrowth(large); },
        [&] { return CopyWithinFile(large, 100, kLargeFile - 100, 924); }, [&] { return Repair(large); }, &ok);

    ok = ok && MakeFile(small, kSmallFile, 1024) && MakeFile(large, kLargeFile, 1024);
    const auto rewriteTimes = MeasurePair(
        15, [] { return true; }, rewrite(small), rewrite(large), &ok);
    const double rewriteSmall = rewriteTimes.first;
    const double rewriteLarge = rewriteTimes.second;
    DeleteFileW(large.c_str());
    DeleteFileW(small.c_str());
    if (!ok)
        return 2;

    const double growthRatio = growth / copy;
    const double rewriteRatio = rewriteLarge / rewriteSmall;
    PrintGrowth("64 MiB", kLargeFile, growth, copy);
    std::printf("1024-byte tag rewrite (%d calls): 64 MiB file %.2f ms; 64 KiB file %.2f ms\n", callsPerRun,
        rewriteLarge * 1000, rewriteSmall * 1000);
    std::printf("  ratio %.3f (at most %.1f)\n", rewriteRatio, kRewriteBound);
    std::printf("finishing a cut-off growth of a 64 MiB file at open: %.1f ms; the same copy: %.1f ms\n",
        repairTimes.second * 1000, repairTimes.first * 1000);
    std::printf("  ratio %.3f\n", repairTimes.second / repairTimes.first);
    const bool within = growthRatio <= kGrowthBound && rewriteRatio <= kRewriteBound;
    std::printf("%s\n", within ? "within bounds" : "OUT OF BOUNDS");
    return within ? 0 : 1;
}
