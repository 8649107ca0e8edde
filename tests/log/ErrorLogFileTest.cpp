// The error log file of a log system, in a folder of the test's own: the
// process header before the first record, one line per record, the move to
// ".bak" past the size limit, trimming by whole lines, and the channel that
// holds the machine-wide mutex and the file only while a record is written.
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

const DWORD kMainLimit = 0x200000;

// A log system like the main one, writing its error log to `path`.
std::unique_ptr<CLogSys> MakeLogSys(const std::wstring& path, DWORD limit = kMainLimit, bool trim = false)
{
    qxLogSys::CRef<qxLogSys::CLogSysInfo> settings(new qxLogSys::CLogSysInfo());
    return std::unique_ptr<CLogSys>(new CLogSys(L"ZelLogTest", settings.Get(), path.c_str(), limit, trim));
}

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

// Numbered lines of `size` bytes in all (at least 64), each ending in CR LF.
std::vector<unsigned char> Filler(DWORD size)
{
    std::string text;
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
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, CLogSys::HeaderMutexName(GetCurrentProcessId(), L"").c_str());
    EXPECT_EQ(mutex, nullptr);
    if (mutex)
        CloseHandle(mutex);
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
        DWORD before;          // bytes in the file before the first record
        bool readOnlyBackup;   // an older backup is there, read-only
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

// The channel itself, trimming in place.
class LogErrorLogTrim : public TempDirTest {};

TEST_F(LogErrorLogTrim, OverLongFileLosesWholeLinesFromItsStartUntilItFits)
{
    const DWORD limit = 0x10000;
    const std::string line = "the line that takes it past the limit";
    const DWORD lineBytes = static_cast<DWORD>(line.size() + 2);
    struct Case {
        const char* name;
        DWORD total;  // file size after the line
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
        {"line end after a pair", "\x81" "a\r\nabcdef\r\n", 8, 4},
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

// Whether another thread could take the named mutex right now.
bool MutexFree(const std::wstring& name)
{
    return ProbeMutexFromOtherThread(name) == WAIT_OBJECT_0;
}

// Whether another program could open the file for writing right now.
bool WritableByOthers(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
        nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

class LogErrorLogChannel : public TempDirTest {};

TEST_F(LogErrorLogChannel, HoldsTheMutexAndTheFileOnlyBetweenTheOutermostLockAndUnlock)
{
    const std::wstring path = m_dir.File(L"ZelChannelTest.log");
    const std::wstring mutex = L"Global\\COutputErrorLogIO::ZelChannelTest";
    EXPECT_EQ(COutputErrorLogIO::MutexName(path.c_str()), mutex);
    qxLogSys::CRef<COutputErrorLogIO> channel(new COutputErrorLogIO(path.c_str(), kMainLimit, false));
    ASSERT_TRUE(channel->GetFileMutex() && channel->GetFileMutex()->HasHandle());
    EXPECT_FALSE(FileExists(path)) << "the constructor opens nothing";
    EXPECT_TRUE(MutexFree(mutex));

    EXPECT_EQ(channel->Lock(), 1);
    EXPECT_TRUE(channel->IsOpen());
    EXPECT_FALSE(MutexFree(mutex));
    EXPECT_FALSE(WritableByOthers(path));
    EXPECT_EQ(channel->Lock(), 2);
    EXPECT_EQ(channel->Write(L"abc"), 3);
    EXPECT_EQ(channel->WriteLine(L"de"), 4);
    EXPECT_EQ(channel->Unlock(), 1);
    EXPECT_TRUE(channel->IsOpen()) << "still nested";
    EXPECT_EQ(channel->Unlock(), 0);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_TRUE(MutexFree(mutex));
    EXPECT_TRUE(WritableByOthers(path));
    // A lone Write opens and closes around itself; Flush has nothing to do.
    EXPECT_EQ(channel->Write(L"f"), 1);
    channel->Flush();
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(ReadAllText(path), "abcde\r\nf");
    // A stray Unlock leaves the count at zero and the next record exclusive.
    EXPECT_EQ(channel->Unlock(), 0);
    channel->Lock();
    EXPECT_FALSE(MutexFree(mutex));
    channel->Unlock();
}

TEST_F(LogErrorLogChannel, FileThatCannotBeOpenedLosesTheRecordSilently)
{
    const std::wstring path = m_dir.File(L"missing folder\\ZelXsq.log");
    qxLogSys::CRef<COutputErrorLogIO> channel(new COutputErrorLogIO(path.c_str(), kMainLimit, false));
    channel->Lock();
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(channel->Write(L"lost"), 0);
    EXPECT_EQ(channel->WriteLine(L"lost"), 0);
    channel->Unlock();
    EXPECT_FALSE(FileExists(m_dir.File(L"missing folder")));
    // Through a log system: the operation goes on, the line is lost.
    MakeLogSys(path)->WriteErrorLog(L"lost");
    EXPECT_FALSE(FileExists(path));
}

TEST(LogErrorLogNames, MutexNamesComeFromTheFileNameAndTheHeaderMutexFromProcessAndPath)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* mutex;
    } cases[] = {
        {L"C:\\ProgramData\\Vantrel Corporation\\Tarvix\\ZelXsq.log", L"Global\\COutputErrorLogIO::ZelXsq"},
        {L"D:\\other\\folder\\ZelXsq.log", L"Global\\COutputErrorLogIO::ZelXsq"},
        {L"C:\\dotted.folder\\name", L"Global\\COutputErrorLogIO::name"},
        {L"C:\\a\\archive.tar.gz", L"Global\\COutputErrorLogIO::archive.tar"},
        {L"C:relative.log", L"Global\\COutputErrorLogIO::relative"},
        {L"", L"Global\\COutputErrorLogIO::"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COutputErrorLogIO::MutexName(c.path), c.mutex) << Wide2Utf8(c.path);
    EXPECT_EQ(CLogSys::HeaderMutexName(0x1A2C, L"C:\\ProgramData\\Vantrel Corporation\\Tarvix\\ZelXsq.log"),
        L"QXLOGSYS_ERRORLOG:00001A2C:C__ProgramData_Vantrel Corporation_Tarvix_ZelXsq_log");
}

} // namespace
