/*
 * Builds a log system over a path the caller picks, makes filler of an exact byte count, and reads
 * a file's size from its attributes, giving 0 when they cannot be read.
 */
#include "ErrorLogFiles.h"
#include "LogSysInfo.h"
#include <cstdio>

using qxLogSys::CLogSys;

std::unique_ptr<CLogSys> MakeLogSys(const std::wstring& path, DWORD limit, bool trim)
{
    qxLogSys::CRef<qxLogSys::CLogSysInfo> settings(new qxLogSys::CLogSysInfo());
    return std::unique_ptr<CLogSys>(new CLogSys(L"ZelLogTest", settings.Get(), path.c_str(), limit, trim));
}

std::vector<unsigned char> Filler(DWORD size)
{
    std::string text;
    // These lines are 64 bytes, leaving 64 to 127 for the closing one: size 200 gives two lines,
    // then 70 z's and CR LF.
    for (int n = 0; text.size() + 128 <= size; ++n) {
        char line[80];
        std::snprintf(line, sizeof line, "filler line %05d %s\r\n", n, std::string(44, 'f').c_str());
        text += line;
    }
    text += std::string(size - text.size() - 2, 'z') + "\r\n";
    return std::vector<unsigned char>(text.begin(), text.end());
}

ULONGLONG SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
