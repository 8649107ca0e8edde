// The error-log channel trimming in place: whole lines lost from the start
// until the file fits, double-byte characters stepped over.
#include "ErrorLogFiles.h"
#include "MutexProbe.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include "OutputErrorLogIO.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "ProcessPath.h"
#include "TestDir.h"
#include <cstdio>
#include <memory>

namespace {

using qxLogSys::CLogSys;
using qxLogSys::COutputErrorLogIO;

// The channel itself, trimming in place.
class LogErrorLogTrim : public TempDirTest {};

TEST_F(LogErrorLogTrim, OverLongFileLosesWholeLinesFromItsStartUntilItFits)
{
    const DWORD limit = 0x10000;
    const std::string line = "the line that takes it past the limit";
    const DWORD lineBytes = static_cast<DWORD>(line.size() + 2);
    struct Case {
        const char* name;
        DWORD total; // file size after the line
    } cases[] = {
        {"0x10100 bytes", 0x10100},
        {"exactly the limit", limit},
        {"one byte more", limit + 1},
    };
    for (const Case& c : cases) {
        CTestDir dir;
        const std::wstring path = dir.File(L"QxdUtil.log");
        std::vector<unsigned char> before = Filler(c.total - lineBytes);
        WriteAllBytes(path, before);
        {
            qxLogSys::CRef<COutputErrorLogIO> channel(new COutputErrorLogIO(path.c_str(), limit, true));
            channel->WriteLine(Narrow2Wide(line).c_str());
        }
        std::string all(before.begin(), before.end());
        all += line + "\r\n";
        // What must be left: the shortest run of whole lines from the front
        // dropped so that the rest fits.
        size_t keep = 0;
        while (all.size() - keep > limit)
            keep = all.find("\r\n", keep) + 2;
        const std::vector<unsigned char> after = ReadAllBytes(path);
        EXPECT_EQ(std::string(after.begin(), after.end()), all.substr(keep)) << c.name;
        EXPECT_LE(after.size(), limit) << c.name;
        EXPECT_FALSE(FileExists(path + L".bak")) << c.name;
    }
}

// A made-up double-byte code page: 0x81 leads a pair with any second byte,
// even a carriage return.
bool FakeDoubleByte(BYTE lead, BYTE)
{
    return lead == 0x81;
}

TEST(LogErrorLogTrimStart, StepsOverDoubleByteCharactersAndStopsAtFourBytes)
{
    struct Case {
        const char* name;
        std::string data;
        DWORD limit;
        DWORD keep;
    } cases[] = {
        {"fits", "ab\r\ncd\r\n", 8, 0},
        {"one line dropped", "ab\r\ncd\r\n", 7, 4},
        {"two lines dropped", "ab\r\ncd\r\nef\r\n", 4, 8},
        {"pair with a carriage return is no line end", "\x81\r\nxy\r\nabcdef\r\n", 12, 7},
        {"line end after a pair", "\x81"
                                  "a\r\nabcdef\r\n",
            8, 4},
        {"no line end: stops with four bytes left", "abcdefghij", 5, 6},
        {"last line too long: stops with four left", "ab\r\ncdefghijkl", 5, 10},
        {"four bytes or fewer are not trimmed", "abcd", 2, 0},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const BYTE*>(c.data.data());
        EXPECT_EQ(COutputErrorLogIO::TrimStart(data, static_cast<DWORD>(c.data.size()), c.limit, FakeDoubleByte), c.keep)
            << c.name;
    }
    // Code page 1252 has no double-byte characters.
    EXPECT_FALSE(COutputErrorLogIO::IsAnsiDoubleByte(0x81, 0x40));
    EXPECT_FALSE(COutputErrorLogIO::IsAnsiDoubleByte(0x81, '\r'));
}

TEST_F(LogErrorLogTrim, RestOfFourBytesOrFewerLeavesTheFileEmpty)
{
    const std::wstring path = m_dir.File(L"QxdUtil.log");
    WriteAllBytes(path, std::vector<unsigned char>(100, 'x'));
    {
        qxLogSys::CRef<COutputErrorLogIO> channel(new COutputErrorLogIO(path.c_str(), 16, true));
        channel->Write(L"yy");
    }
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(SizeOf(path), 0u);
}

} // namespace
