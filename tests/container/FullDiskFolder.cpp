/*
 * Keeps a disk full by means of a filler file. Fill() lets the filler take the free space, Leave()
 * fills first and then shortens the filler, and Free() deletes it. The destructor removes both
 * files before the folder, because RemoveDirectoryW takes only an empty one.
 */
#include "FullDiskFolder.h"
#include "FullDisk.h"
#include <gtest/gtest.h>

CFullDiskFolder::~CFullDiskFolder()
{
    if (m_path.empty())
        return;
    Free();
    DeleteFileW(File().c_str());
    RemoveDirectoryW(m_path.c_str());
}

bool CFullDiskFolder::Create(const std::wstring& path, const std::wstring& fileName)
{
    m_path = path;
    m_fileName = fileName;
    return CreateDirectoryW(m_path.c_str(), nullptr) != FALSE;
}

void CFullDiskFolder::Fill() const
{
    ASSERT_TRUE(FillDisk(Filler())) << "disk is not full";
}

void CFullDiskFolder::Leave(ULONGLONG ullBytes) const
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    HANDLE filler = CreateFileW(Filler().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, filler);
    LARGE_INTEGER size;
    // The filler must be larger than the room asked for, or its new end would be zero or negative.
    const bool ok = GetFileSizeEx(filler, &size) && size.QuadPart > static_cast<LONGLONG>(ullBytes) &&
        (size.QuadPart -= static_cast<LONGLONG>(ullBytes), SetFilePointerEx(filler, size, nullptr, FILE_BEGIN)) &&
        SetEndOfFile(filler);
    CloseHandle(filler);
    ASSERT_TRUE(ok) << "the filler cannot give back " << ullBytes << " bytes";
}

void CFullDiskFolder::Free() const
{
    DeleteFileW(Filler().c_str());
}
