#include "FileIO.h"
#include "AnsiText.h"
#include "ProcessPath.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <cstdlib>
#include <cwchar>

namespace qxLogSys {
namespace File {

namespace {

bool Exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Copies at most MAX_PATH - 1 characters; a longer text is cut there.
void CopyCut(wchar_t (&to)[MAX_PATH], const wchar_t* from)
{
    wcsncpy(to, from, MAX_PATH - 1);
    to[MAX_PATH - 1] = 0;
}

// Folder beside the executable, selected by a location beginning with a dot;
// created with its parents. Empty when it is not there and cannot be made.
std::wstring ResolveBesideExecutable(const wchar_t* location)
{
    std::wstring exe = ExecutableFolder();
    // Older path functions do not check the length of what they append.
    if (exe.empty() || exe.size() >= MAX_PATH || wcslen(location) >= MAX_PATH)
        return std::wstring();
    wchar_t folder[MAX_PATH];
    CopyCut(folder, exe.c_str());
    // PathAppendW refuses (and empties the buffer) when the join does not fit.
    if (!PathAppendW(folder, location) || !PathAddBackslashW(folder))
        return std::wstring();
    if (!Exists(folder)) {
        PathRemoveBackslashW(folder);
        SHCreateDirectoryExW(nullptr, folder, nullptr);
        if (!Exists(folder) || !PathAddBackslashW(folder))
            return std::wstring();
    }
    return folder;
}

// Any other path: a folder as it is, a file by its folder; nothing created.
std::wstring ResolveGivenPath(const wchar_t* location)
{
    // Only the first 259 characters of the text count.
    wchar_t folder[MAX_PATH];
    CopyCut(folder, location);
    size_t n = wcslen(folder);
    if (n > 0 && folder[n - 1] == L'\\')
        folder[n - 1] = 0;
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::wstring();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        PathRemoveFileSpecW(folder);
        // A bare relative file name lies in the current directory, not in the
        // root that an empty folder plus a backslash would name.
        if (!folder[0]) {
            DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
            if (n == 0 || n >= MAX_PATH)
                return std::wstring();
        }
    }
    if (!PathAddBackslashW(folder))
        return std::wstring();
    return folder;
}

} // namespace

std::wstring CFileIO::ResolveFolder(const wchar_t* location)
{
    const wchar_t* text = location ? location : L"";
    std::wstring folder;
    if (wcscmp(text, L"desktop") == 0) {
        wchar_t desktop[MAX_PATH] = {};
        if (SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOP, TRUE) && PathAddBackslashW(desktop))
            folder = desktop;
    } else if (text[0] == L'.') {
        folder = ResolveBesideExecutable(text);
    } else if (text[0] && wcscmp(text, L"current") != 0) {
        folder = ResolveGivenPath(text);
    }
    // "current", no location, and every case that found no folder.
    return folder.empty() ? ExecutableFolder() : folder;
}

CFileIO::CFileIO(const wchar_t* name, bool autoflush, const wchar_t* location)
    : m_bAutoflush(autoflush), m_strLocation(location ? location : L"")
{
    std::wstring folder = ResolveFolder(m_strLocation.c_str());
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t stamp[64];
    _snwprintf(stamp, 63, L"%04d-%02d-%02d [%02d-%02d-%02d]", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    stamp[63] = 0;
    // Path splitting wants each part to fit its buffer; a folder this long
    // makes a path that is cut below anyway.
    if (folder.size() >= MAX_PATH)
        folder.resize(MAX_PATH - 1);
    wchar_t drive[MAX_PATH] = {}, dir[MAX_PATH] = {};
    if (_wsplitpath_s(folder.c_str(), drive, MAX_PATH, dir, MAX_PATH, nullptr, 0, nullptr, 0) != 0)
        drive[0] = dir[0] = 0;
    // A path longer than 255 characters keeps its first 255: the file gets a
    // cut name rather than the buffer an overrun.
    wchar_t path[kMaxPathChars + 1];
    _snwprintf(path, kMaxPathChars, L"%s%s%s-%s%s", drive, dir, name ? name : L"", stamp, L".log");
    path[kMaxPathChars] = 0;
    m_strPath = path;
}

CFileIO::~CFileIO()
{
    if (m_hFile.IsValid())
        FlushFileBuffers(m_hFile.Get());
}

bool CFileIO::OpenFile()
{
    if (m_hFile.IsValid()) {
        FlushFileBuffers(m_hFile.Get());
        m_hFile.Reset();
    }
    if (Exists(m_strPath.c_str())) {
        // Taken (another process in the same second): the first free number.
        // The path has at most 255 characters, so "[NN]" always fits in 259.
        wchar_t drive[MAX_PATH], dir[MAX_PATH], name[MAX_PATH], ext[MAX_PATH];
        if (_wsplitpath_s(m_strPath.c_str(), drive, MAX_PATH, dir, MAX_PATH, name, MAX_PATH, ext, MAX_PATH) == 0) {
            wchar_t numbered[MAX_PATH];
            for (int i = 1; i <= 99; ++i) {
                _snwprintf(numbered, MAX_PATH - 1, L"%s%s%s[%02d]%s", drive, dir, name, i, ext);
                numbered[MAX_PATH - 1] = 0;
                if (i == 99 || !Exists(numbered))
                    break;
            }
            m_strPath = numbered;
        }
    }
    m_hFile.Reset(CreateFileW(m_strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!m_hFile.IsValid()) {
        m_hFile.Reset();
        return false;
    }
    SetFilePointer(m_hFile.Get(), 0, nullptr, FILE_END);
    return true;
}

long CFileIO::Write(const wchar_t* text)
{
    Common::CAutoLock lock(m_csLock);
    if (!m_hFile.IsValid() && !OpenFile())
        return kOpenFailed;
    Common::CAnsiText ansi(text);
    if (ansi.Length() == 0)
        return 0;
    // Only the count is used: a short write on a full disk reports TRUE.
    DWORD written = 0;
    WriteFile(m_hFile.Get(), ansi.Get(), ansi.Length(), &written, nullptr);
    return static_cast<long>(written);
}

long CFileIO::WriteLine(const wchar_t* text)
{
    Common::CAutoLock lock(m_csLock);
    DWORD first = static_cast<DWORD>(Write(text));
    DWORD second = static_cast<DWORD>(Write(L"\r\n"));
    return static_cast<long>(first + second);
}

void CFileIO::Flush()
{
    Common::CAutoLock lock(m_csLock);
    if (m_hFile.IsValid() && m_bAutoflush)
        FlushToDisk(m_hFile.Get());
}

void CFileIO::FlushToDisk(HANDLE file)
{
    FlushFileBuffers(file);
}

std::wstring CFileIO::GetPath()
{
    Common::CAutoLock lock(m_csLock);
    return m_strPath;
}

bool CFileIO::IsOpen()
{
    Common::CAutoLock lock(m_csLock);
    return m_hFile.IsValid();
}

} // namespace File
} // namespace qxLogSys
