#include "ProcessPath.h"
#include <windows.h>
#include <vector>

namespace qxLogSys {

std::wstring ExecutablePath()
{
    // Grow the buffer rather than use a cut path: a cut one names another folder.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(GetModuleHandleW(nullptr), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::wstring();
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        if (buffer.size() >= 32768)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring ExecutableFolder()
{
    std::wstring path = ExecutablePath();
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        // Only a drive ("C:name") or nothing: keep the drive, as path splitting would.
        size_t colon = path.find(L':');
        return colon == std::wstring::npos ? std::wstring() : path.substr(0, colon + 1);
    }
    path.resize(slash + 1);
    return path;
}

} // namespace qxLogSys
