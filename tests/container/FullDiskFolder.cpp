/*
 * Makes the folder, fills the file system through one filler file and takes everything away at the
 * end.
 */
#include "FullDiskFolder.h"
#include "FullDisk.h"
#include <gtest/gtest.h>

CFullDiskFolder::~CFullDiskFolder()
{
    // Without a call to Create there is no folder, and the names below would point at the root.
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

void CFullDiskFolder::Free() const
{
    DeleteFileW(Filler().c_str());
}
