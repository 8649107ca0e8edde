// A folder of a test's own on the small file system that full-disk.sh
// mounts: the file under test, and the filler that takes every byte the file
// system has left. The three go when the folder does.
#pragma once
#include <windows.h>
#include <string>

class CFullDiskFolder {
public:
    CFullDiskFolder() = default;
    ~CFullDiskFolder();
    CFullDiskFolder(const CFullDiskFolder&) = delete;
    CFullDiskFolder& operator=(const CFullDiskFolder&) = delete;

    // Makes the folder `path` for a file called `fileName`; false when it
    // cannot be made (what there is of it still goes at the end).
    bool Create(const std::wstring& path, const std::wstring& fileName);

    std::wstring File() const { return m_path + L"\\" + m_fileName; }
    std::wstring Filler() const { return m_path + L"\\filler.bin"; }

    // Takes every free byte of the file system.
    void Fill() const;
    // Takes all but `ullBytes` of them (whole pages).
    void Leave(ULONGLONG ullBytes) const;
    // Gives the room back.
    void Free() const;

private:
    std::wstring m_path;
    std::wstring m_fileName;
};
