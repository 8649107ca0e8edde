// A copy of a file taken before it is changed in place, so that a change that
// fails half-way can be undone. The copy lives beside the file (a rename puts
// it back without needing room) and is deleted unless it had to be kept.
#pragma once
#include <windows.h>
#include <string>

class CFileBackup {
public:
    explicit CFileBackup(const std::wstring& path) : m_path(path) {}
    ~CFileBackup();
    CFileBackup(const CFileBackup&) = delete;
    CFileBackup& operator=(const CFileBackup&) = delete;

    HRESULT Make();
    // Puts the copy back over the file; on failure the copy is kept.
    HRESULT Restore();
    const std::wstring& CopyPath() const { return m_copy; }

private:
    std::wstring m_path;
    std::wstring m_copy;
    bool m_bKeep = false;
};
