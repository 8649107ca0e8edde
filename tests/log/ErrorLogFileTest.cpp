// The error log file of a log system, in a folder of the test's own: the
// process header before the first record, one line per record, the move to
// ".bak" past the size limit and the cut to 1023 bytes.
#include "ErrorLogFiles.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include "MutexProbe.h"
#include "OutputErrorLogIO.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "ProcessPath.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <cstdio>
#include <memory>

namespace {

using qxLogSys::CLogSys;
using qxLogSys::COutputErrorLogIO;

// "[YYYY/MM/DD hh:mm:ss][<pid>] ", as every line of the file starts.
std::string PidText()
{
    char pid[16];
    std::snprintf(pid, sizeof pid, "%X", static_cast<unsigned>(GetCurrentProcessId()));
    return pid;
}

size_t PrefixLength()
{
    return std::string("[2024/01/15 12:34:56][] ").size() + PidText().size();
}

// The text after the prefix; checks the prefix's shape on the way.
std::string TextOf(const std::string& line)
{
    const size_t n = PrefixLength();
    if (line.size() < n)
        return "<short line: " + line + ">";
    const std::string prefix = line.substr(0, n);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char pid[16] = {};
    if (std::sscanf(prefix.c_str(), "[%4d/%2d/%2d %2d:%2d:%2d][%15[0-9A-F]] ", &y, &mo, &d, &h, &mi, &s, pid) != 7 ||
        PidText() != pid || prefix.back() != ' ')
        return "<bad prefix: " + line + ">";
    return line.substr(n);
}

std::vector<std::string> Texts(const std::wstring& path)
{
    std::vector<std::string> texts;
    for (const std::string& line : ReadLines(path))
        texts.push_back(TextOf(line));
    return texts;
}

const std::string kRule(79, '-');

std::vector<std::string> Header()
{
    return {kRule, Ansi(qxLogSys::ExecutablePath()), kRule};
}

// Bytes of the header and of one record line with `text`.
DWORD HeaderBytes()
{
    DWORD n = 0;
    for (const std::string& text : Header())
        n += static_cast<DWORD>(PrefixLength() + text.size() + 2);
    return n;
}
DWORD RecordBytes(const std::string& text)
{
    return static_cast<DWORD>(PrefixLength() + text.size() + 2);
}

const char kRecord[] = "00042:[CXsqFringe::OpenPcFile] File is not found. [C:\\a.xsq]";

class LogErrorLogFile : public TempDirTest {
protected:
    std::wstring LogPath() const { return m_dir.File(L"ZelLogTest.log"); }
};

TEST_F(LogErrorLogFile, FirstRecordOfTheProcessFollowsTheThreeLineHeader)
{
    auto logSys = MakeLogSys(LogPath());
    logSys->WriteErrorLog(Narrow2Wide(kRecord).c_str());
    logSys->WriteErrorLog(L"00043:[CXsqFringe::ClosePcFile] second");
    std::vector<std::string> expected = Header();
    expected.push_back(kRecord);
    expected.push_back("00043:[CXsqFringe::ClosePcFile] second");
    EXPECT_EQ(Texts(LogPath()), expected);
    // The header carries the process's creation time, which is no later than
    // the time of the record after it.
    std::vector<std::string> lines = ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_LE(lines[0].substr(0, 21), lines[3].substr(0, 21));
    EXPECT_EQ(lines[0].substr(0, 21), lines[2].substr(0, 21));
    // No byte order mark, CR LF line ends.
    std::string text = ReadAllText(LogPath());
    EXPECT_EQ(text[0], '[');
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(LogErrorLogFile, HeaderIsWrittenOncePerProcessWhileALogSystemOfTheFileLives)
{
    auto first = MakeLogSys(LogPath());
    first->WriteErrorLog(L"one");
    {
        // Another log system of this process on the same file.
        auto second = MakeLogSys(LogPath());
        second->WriteErrorLog(L"two");
    }
    first->WriteErrorLog(L"three");
    first.reset();
    // Once every holder has gone, the next first record writes it again.
    MakeLogSys(LogPath())->WriteErrorLog(L"four");
    std::vector<std::string> expected = Header();
    for (const char* text : {"one", "two", "three"})
        expected.push_back(text);
    for (const std::string& text : Header())
        expected.push_back(text);
    expected.push_back("four");
    EXPECT_EQ(Texts(LogPath()), expected);
}

TEST_F(LogErrorLogFile, LogSystemThatNeverFailsLeavesNoFileAndNoPathMeansNoLog)
{
    MakeLogSys(LogPath()).reset();
    EXPECT_FALSE(FileExists(LogPath()));
    // Without a path nothing is written and no header mutex is made.
    auto none = MakeLogSys(L"");
    none->WriteErrorLog(L"lost");
    win::CHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, CLogSys::HeaderMutexName(GetCurrentProcessId(), L"").c_str()));
    EXPECT_EQ(mutex.Get(), nullptr);
    if (mutex.Get())
        mutex.Reset();
}

TEST_F(LogErrorLogFile, TextIsWrittenInTheAnsiCodePageCutAt1023Bytes)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::string written;
    } cases[] = {
        {"outside the code page", L"caf\x00E9 \x4E2D\x6587", "caf\xE9 ??"},
        {"bars", L"\x2502 x", Ansi(L"\x2502 x")},
        {"long", std::wstring(1500, L'w'), std::string(1023, 'w')},
    };
    for (const Case& c : cases) {
        CTestDir dir;
        const std::wstring path = dir.File(L"ZelLogTest.log");
        MakeLogSys(path)->WriteErrorLog(c.text.c_str());
        std::vector<std::string> texts = Texts(path);
        ASSERT_EQ(texts.size(), 4u) << c.name;
        EXPECT_EQ(texts[3], c.written) << c.name;
    }
}

TEST_F(LogErrorLogFile, FileOfExactlyTheLimitStaysAndOneByteMoreMovesItToBak)
{
    const std::string record = kRecord;
    const DWORD written = HeaderBytes() + RecordBytes(record);
    struct Case {
        const char* name;
        DWORD before;        // bytes in the file before the first record
        bool readOnlyBackup; // an older backup is there, read-only
        bool moved;
    } cases[] = {
        {"exactly the limit", kMainLimit - written, false, false},
        {"one byte more", kMainLimit - written + 1, false, true},
        {"one byte more over a read-only backup", kMainLimit - written + 1, true, true},
    };
    for (const Case& c : cases) {
        CTestDir dir;
        const std::wstring path = dir.File(L"ZelXsq.log");
        const std::wstring backup = path + L".bak";
        WriteAllBytes(path, Filler(c.before));
        if (c.readOnlyBackup) {
            WriteAllBytes(backup, {'o', 'l', 'd'});
            ASSERT_TRUE(SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        auto logSys = MakeLogSys(path);
        logSys->WriteErrorLog(Narrow2Wide(record).c_str());
        if (!c.moved) {
            EXPECT_EQ(SizeOf(path), kMainLimit) << c.name;
            EXPECT_FALSE(FileExists(backup)) << c.name;
            continue;
        }
        EXPECT_FALSE(FileExists(path)) << c.name << ": moved right after the record that took it past the limit";
        EXPECT_EQ(SizeOf(backup), kMainLimit + 1ULL) << c.name;
        std::vector<std::string> old = Texts(backup);
        ASSERT_FALSE(old.empty());
        EXPECT_EQ(old.back(), record) << c.name;
        // The next record starts a new file, without a second header.
        logSys->WriteErrorLog(L"next");
        EXPECT_EQ(Texts(path), std::vector<std::string>{"next"}) << c.name;
        EXPECT_EQ(SizeOf(backup), kMainLimit + 1ULL) << c.name;
    }
}

} // namespace
