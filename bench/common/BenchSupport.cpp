/*
 * Gives the benchmark programs their clock, their statistics and their sample data. A duration is
 * the difference of two clock readings, and repeated durations are reduced to a median. A sample
 * container is built in memory by appending to one byte vector, so the order of the appends is the
 * layout of the file; writing it to disk is a separate step.
 */
#include "BenchSupport.h"
#include "WinHandles.h"
#include "ZelXsqProperties.h"
#include <algorithm>
#include <cstdio>

namespace bench {

void PrintArchitecture(const char* name)
{
#ifdef _WIN64
    std::printf("%s: timing the x64 build (64-bit process on 64-bit Windows)\n", name);
#else
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    std::printf("%s: timing the x86 build (32-bit process on %s Windows)\n", name, wow64 ? "64-bit" : "32-bit");
#endif
    std::fflush(stdout);
}

double Now()
{
    // Queried on the first call only; the frequency stays fixed while the system runs.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Needs at least one value. Eleven values give index 5, the middle; an even count gives the
    // upper of the two middle values.
    return values[values.size() / 2];
}

void PutBigEndian32(std::vector<BYTE>& out, unsigned long value)
{
    // Highest byte first: 10005 is 0x2715 and goes out as 00 00 27 15.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

std::vector<BYTE> Container(int n)
{
    // The last two bytes hold the tag size in groups of seven bits: 7 * 128 + 118 = 1014, which
    // with these 10 header bytes makes 1024. The resize after the loop has to agree with it.
    std::vector<BYTE> bytes = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x07, 0x76};
    // Every tag text of the property table, in the order the plug-in writes
    // them, so that each property has a value; the others hold their caption.
    for (long order = 0; order < ZelTagTextCount(); ++order) {
        const ZelPropertyInfo* row = ZelTagTextAt(order);
        std::wstring text = row->caption;
        if (row->id == zelProp_title)
            text = L"Title " + std::to_wstring(n);
        else if (row->id == zelProp_artist)
            text = L"Artist";
        else if (row->id == zelProp_album)
            text = L"Album " + std::to_wstring(n % 17);
        // One encoding byte, two bytes per character and a two-byte terminator: "Artist" gives 2 *
        // 6 + 3 = 15.
        const unsigned long size = static_cast<unsigned long>(2 * text.size() + 3);
        bytes.insert(bytes.end(), row->frame, row->frame + 4);
        const BYTE header[] = {0, 0, static_cast<BYTE>(size / 128), static_cast<BYTE>(size % 128), 0, 0, 2};
        bytes.insert(bytes.end(), header, header + sizeof header);
        for (wchar_t c : text) {
            bytes.push_back(static_cast<BYTE>(c >> 8));
            bytes.push_back(static_cast<BYTE>(c));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    bytes.resize(1024, 0);
    PutBigEndian32(bytes, n % 2 ? 0x01002422 : 0x00002030);
    PutBigEndian32(bytes, 10000 + n);
    bytes.resize(bytes.size() + 8 + 80, static_cast<BYTE>(n));
    // The result is 1024 + 8 + 88 + 4096 = 5216 bytes for every n.
    bytes.resize(bytes.size() + 4096, 0x5A);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes)
{
    const win::CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
        nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
}

} // namespace bench
