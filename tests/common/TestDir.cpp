/*
 * Gives each test a folder of its own and reads and writes whole files for checking results. The
 * folder's name joins the running test's name, the process id and a counter; the destructor
 * deletes the tree, so files in it should be closed by then. ReadAllText builds on ReadAllBytes,
 * which reports a file it cannot open as empty, so FileExists is needed to tell the two apart.
 */
#include "TestDir.h"
#include "FolderTree.h"
#include "WinHandles.h"
#include <shlwapi.h>
#include <fstream>
#include <algorithm>
#include <iterator>

CTestDir::CTestDir()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static volatile LONG counter = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = L"zel";
    // There is no current test when the object is made outside a running one; the name then stays
    // "zel" plus the numbers.
    if (info) {
        // The limit counts the "zel" prefix, so at most 37 characters of the test name are used,
        // which keeps paths short. "Reads/0" adds "Reads_0".
        for (const char* p = info->name(); *p && name.size() < 40; ++p)
            name += (isalnum(static_cast<unsigned char>(*p)) ? static_cast<wchar_t>(*p) : L'_');
    }
    // The process id separates test programs running at the same time, the counter several folders
    // within one process.
    name += L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(InterlockedIncrement(&counter));
    m_path = std::wstring(base) + name;
    CreateDirectoryW(m_path.c_str(), nullptr);
}

CTestDir::~CTestDir()
{
    RemoveTree(m_path);
}

std::vector<unsigned char> ReadAllBytes(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    // Sharing everything lets a test read a file that other code still holds open, provided that
    // its handle allows reading too.
    const win::CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return bytes;
    const HANDLE h = file.Get();
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so a large file is read in steps of at most 16 MiB.
        DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
        if (!ReadFile(h, bytes.data() + done, ask, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    // After a failed or early-ending read only the bytes that really arrived are kept.
    bytes.resize(done);
    return bytes;
}

void WriteAllBytes(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    win::CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
    // failure.
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE) << "cannot create test file";
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    file.Reset();
    ASSERT_TRUE(ok && written == bytes.size()) << "cannot write test file";
}

std::string ReadAllText(const std::wstring& path)
{
    std::vector<unsigned char> bytes = ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool FileExists(const std::wstring& path)
{
    // Folders have attributes as well, so this is true for them too.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring BinDir()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ZEL_BIN_DIR", path, MAX_PATH);
    // A result of MAX_PATH or more means that the value did not fit, and the program's own folder
    // is used instead.
    if (n > 0 && n < MAX_PATH) {
        std::wstring dir = path;
        // A Unix path from CTest: reach it through drive Z:.
        if (!dir.empty() && dir[0] == L'/') {
            for (wchar_t& c : dir)
                if (c == L'/')
                    c = L'\\';
            dir = L"Z:" + dir;
        }
        return dir;
    }
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    PathRemoveFileSpecW(path);
    return path;
}
