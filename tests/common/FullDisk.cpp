/*
 * Finds the small file system through an environment variable and uses up its space, so that a
 * later write there meets a full disk.
 */
#include "FullDisk.h"
#include "WinHandles.h"
#include <vector>

std::wstring FullDiskDir()
{
    wchar_t value[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ZEL_FULL_DISK_DIR", value, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    std::wstring dir = value;
    for (wchar_t& c : dir)
        if (c == L'/')
            c = L'\\';
    // "/mnt/small" comes out as "Z:\mnt\small"; a value that starts with a drive letter only has
    // its slashes turned.
    return dir[0] == L'\\' ? L"Z:" + dir : dir;
}

bool FillDisk(const std::wstring& filler)
{
    const win::CFileHandle file(CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file)
        return false;
    const DWORD kPage = 4096;
    const std::vector<unsigned char> chunk(kPage, 0x5A);
    // A short write means the page did not fit; then fill the rest bytewise.
    for (DWORD size : {kPage, 1ul}) {
        // Starting at `size` lets the loop begin; a failed or short write ends it.
        DWORD written = size;
        while (written == size && WriteFile(file.Get(), chunk.data(), size, &written, nullptr)) {
        }
    }
    DWORD written = 0;
    return !(WriteFile(file.Get(), chunk.data(), 1, &written, nullptr) && written == 1);
}
