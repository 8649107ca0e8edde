#include "OutputErrorLogIO.h"
#include "AnsiText.h"
#include <new>

namespace qxLogSys {

namespace {

const wchar_t kMutexPrefix[] = L"Global\\COutputErrorLogIO::";
const wchar_t kBackupSuffix[] = L".bak";
// A rest this short holds no whole line worth keeping.
const DWORD kShortestRest = 4;
const DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;

bool Exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Reads exactly `size` bytes from the start, or fails.
bool ReadWhole(HANDLE file, BYTE* data, DWORD size)
{
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(file, data + total, size - total, &got, nullptr) || got == 0)
            return false;
        total += got;
    }
    return true;
}

} // namespace

COutputErrorLogIO::COutputErrorLogIO(const wchar_t* path, DWORD sizeLimit, bool trimSwitch)
    : m_strPath(path ? path : L""), m_dwSizeLimit(sizeLimit), m_bTrim(trimSwitch), m_fileSecurity(Common::CSecurityAttributes::kErrorLogFileGrants, 4, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, false)
{
    // Without the mutex object nothing is written; without its handle records
    // are written without the machine-wide exclusion.
    m_pFileMutex.reset(
        new (std::nothrow) Common::CMutex(MutexName(m_strPath.c_str()).c_str(), kLockWaitMilliseconds));
}

COutputErrorLogIO::~COutputErrorLogIO()
{
    if (m_hFile.IsValid())
        CloseLogFile();
}

std::wstring COutputErrorLogIO::MutexName(const wchar_t* path)
{
    std::wstring name = path ? path : L"";
    size_t folder = name.find_last_of(L"\\/:");
    if (folder != std::wstring::npos)
        name.erase(0, folder + 1);
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    return kMutexPrefix + name;
}

long COutputErrorLogIO::Lock()
{
    Common::CAutoLock lock(m_csLock);
    if (!m_pFileMutex)
        return 1;
    const bool held = m_pFileMutex->Lock() != 0;
    if (m_lOpenCount == 0) {
        if (held)
            OpenLogFile();
        else
            ++m_dwTimedOutWaits;
    }
    return ++m_lOpenCount;
}

long COutputErrorLogIO::Unlock()
{
    Common::CAutoLock lock(m_csLock);
    if (!m_pFileMutex)
        return m_lOpenCount;
    if (m_lOpenCount > 0 && --m_lOpenCount == 0)
        CloseLogFile();
    m_pFileMutex->Unlock();
    return m_lOpenCount;
}

long COutputErrorLogIO::Write(const wchar_t* text)
{
    Common::CAutoLock lock(m_csLock);
    Lock();
    DWORD written = 0;
    if (m_hFile.IsValid()) {
        Common::CAnsiText ansi(text);
        if (ansi.Length() > 0)
            WriteFile(m_hFile.Get(), ansi.Get(), ansi.Length(), &written, nullptr);
    }
    Unlock();
    return static_cast<long>(written);
}

long COutputErrorLogIO::WriteLine(const wchar_t* text)
{
    Common::CAutoLock lock(m_csLock);
    Lock();
    long written = 0;
    if (m_hFile.IsValid())
        written = Write(text) + Write(L"\r\n");
    Unlock();
    return written;
}

bool COutputErrorLogIO::OpenLogFile()
{
    if (m_hFile.IsValid())
        return true;
    if (m_strPath.empty())
        return false;
    // Reading too: trimming reads the file back. Others may only read while
    // a record is being written.
    m_hFile.Reset(CreateFileW(m_strPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, m_fileSecurity.Get(),
        OPEN_ALWAYS, kOpenFlags, nullptr));
    if (!m_hFile.IsValid())
        return false;
    SetFilePointer(m_hFile.Get(), 0, nullptr, FILE_END);
    return true;
}

void COutputErrorLogIO::CloseLogFile()
{
    if (!m_hFile.IsValid()) {
        m_hFile.Reset();
        return;
    }
    LARGE_INTEGER size = {};
    // A size that cannot be had is not taken for an over-long file.
    const bool over = GetFileSizeEx(m_hFile.Get(), &size) && size.QuadPart > m_dwSizeLimit;
    if (over && m_bTrim && size.QuadPart <= 0x7FFFFFFF)
        Trim(static_cast<DWORD>(size.QuadPart));
    m_hFile.Reset();
    if (over && !m_bTrim)
        MoveAside();
}

void COutputErrorLogIO::Trim(DWORD size)
{
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[size]);
    // Without the whole file in memory it stays as it is: a part read would
    // be written back as if it were all.
    if (!data || !ReadWhole(m_hFile.Get(), data.get(), size))
        return;
    const DWORD keep = TrimStart(data.get(), size, m_dwSizeLimit);
    const DWORD rest = size - keep;
    if (SetFilePointer(m_hFile.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return;
    if (rest > kShortestRest) {
        DWORD written = 0;
        WriteFile(m_hFile.Get(), data.get() + keep, rest, &written, nullptr);
    }
    SetEndOfFile(m_hFile.Get());
}

void COutputErrorLogIO::MoveAside()
{
    if (!Exists(m_strPath.c_str()))
        return;
    const std::wstring backup = m_strPath + kBackupSuffix;
    const DWORD attributes = GetFileAttributesW(backup.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A read-only old backup is replaced all the same.
        const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
        SetFileAttributesW(backup.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(backup.c_str());
    }
    // A failed rename leaves the file growing until a later close succeeds.
    MoveFileW(m_strPath.c_str(), backup.c_str());
}

bool COutputErrorLogIO::IsAnsiDoubleByte(BYTE lead, BYTE trail)
{
    if (!IsDBCSLeadByteEx(CP_ACP, lead))
        return false;
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t wide[2];
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1;
}

DWORD COutputErrorLogIO::TrimStart(const BYTE* data, DWORD size, DWORD limit, DoubleBytePredicate isDoubleByte)
{
    DWORD keep = 0;
    while (size - keep > limit && size - keep > kShortestRest) {
        DWORD at = keep;
        while (size - at > kShortestRest) {
            if (isDoubleByte(data[at], data[at + 1])) {
                at += 2;
                continue;
            }
            if (data[at] == '\r' && data[at + 1] == '\n') {
                at += 2;
                break;
            }
            ++at;
        }
        keep = at;
    }
    return keep;
}

} // namespace qxLogSys
