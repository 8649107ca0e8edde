/*
 * Copies a file to a temporary name in its own folder, then either renames that copy back over the
 * file or deletes it in the destructor. Make comes first; Restore without a copy answers
 * E_UNEXPECTED.
 */
#include "FileBackup.h"
#include <shlwapi.h>
#include <vector>

namespace {
HRESULT LastError()
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}
} // namespace

CFileBackup::~CFileBackup()
{
    if (m_copy.empty() || m_bKeep)
        return;
    // CopyFileW carries the read-only attribute over to the copy, and DeleteFileW refuses a
    // read-only file.
    SetFileAttributesW(m_copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(m_copy.c_str());
}

HRESULT CFileBackup::Make()
{
    const DWORD n = GetFullPathNameW(m_path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return LastError();
    std::vector<wchar_t> folder(n + 1);
    if (GetFullPathNameW(m_path.c_str(), n + 1, folder.data(), nullptr) == 0)
        return LastError();
    PathRemoveFileSpecW(folder.data());
    wchar_t copy[MAX_PATH];
    // With 0 as the number the call also creates an empty file to reserve the name, so the
    // CopyFileW below has to be allowed to overwrite.
    if (!GetTempFileNameW(folder.data(), L"xsq", 0, copy))
        return LastError();
    m_copy = copy;
    if (!CopyFileW(m_path.c_str(), copy, FALSE))
        return LastError();
    return S_OK;
}

HRESULT CFileBackup::Restore()
{
    if (m_copy.empty())
        return E_UNEXPECTED;
    if (MoveFileExW(m_copy.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The rename used the copy up; an empty name leaves the destructor nothing to delete.
        m_copy.clear();
        return S_OK;
    }
    // The copy may now be the one good version, so the destructor must leave it on disk.
    m_bKeep = true;
    return LastError();
}
