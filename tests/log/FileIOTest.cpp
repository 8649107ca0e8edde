// The log-file channel: folder selection, stamped and numbered names, lazy
// opening with read sharing, ANSI text, flushing, and the buffer limits.
#include "FileIO.h"
#include "Log.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <algorithm>
#include <shlobj.h>
#include <shlwapi.h>
#include <cwchar>

namespace {

using qxLogSys::CLog;
using qxLogSys::CRef;
using qxLogSys::File::CFileIO;

// Counts the flushes to disk instead of making them.
class CCountingFileIO : public CFileIO {
public:
    using CFileIO::CFileIO;
    int flushes = 0;

protected:
    // Stands in for the real flush, so the tests can see when the channel would go to disk without
    // depending on the disk.
    void FlushToDisk(HANDLE) override { ++flushes; }
};

std::wstring WithBackslash(std::wstring folder)
{
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// The folder of the running executable, which ResolveFolder falls back to. A null module handle
// means the executable of the process, and PathRemoveFileSpecW cuts the file name from the path in
// place.
std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    PathRemoveFileSpecW(path);
    return WithBackslash(path);
}

// Builds the time part of a log file name, for example 2024-01-15 [12-34-56]. Dashes separate the
// time fields because Windows allows no colon in a file name.
std::wstring Stamp(const SYSTEMTIME& t)
{
    wchar_t text[64];
    swprintf(text, 64, L"%04d-%02d-%02d [%02d-%02d-%02d]", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

void Touch(const std::wstring& path, const std::string& content = "")
{
    WriteAllBytes(path, std::vector<unsigned char>(content.begin(), content.end()));
}

class LogFile : public TempDirTest {
protected:
    // The CRef takes over the reference a new channel starts with, so resetting it destroys the
    // channel unless a log object holds it too.
    CRef<CFileIO> Channel(const wchar_t* name = L"ZelXsq", bool autoflush = false)
    {
        return CRef<CFileIO>(new CFileIO(name, autoflush, m_dir.Path().c_str()));
    }
};

TEST_F(LogFile, NameIsLogNameAndCreationStampInTheSelectedFolder)
{
    // The clock may pass to the next second while the channel is made, so the stamps from before
    // and after are both accepted.
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    CRef<CFileIO> io = Channel();
    GetLocalTime(&after);
    std::wstring path = io->GetPath();
    std::wstring expected1 = m_dir.Path() + L"\\ZelXsq-" + Stamp(before) + L".log";
    std::wstring expected2 = m_dir.Path() + L"\\ZelXsq-" + Stamp(after) + L".log";
    EXPECT_TRUE(path == expected1 || path == expected2) << Wide2Utf8(path);
}

TEST_F(LogFile, ChannelNeverWrittenMakesNoFile)
{
    CRef<CFileIO> io = Channel();
    // A flush before the first write must not open the file either.
    io->Flush();
    EXPECT_FALSE(io->IsOpen());
    io.Reset();
    EXPECT_TRUE(FindFiles(m_dir.Path(), L"*").empty());
}

TEST_F(LogFile, FirstWriteCreatesTheFileAndLaterWritesAppend)
{
    CRef<CFileIO> io = Channel();
    EXPECT_EQ(io->Write(L"abc"), 3);
    // The return value counts the line end: two letters plus CR and LF make 4. The empty write
    // below returns 0, which is a success and adds nothing to the file.
    EXPECT_EQ(io->WriteLine(L"de"), 4);
    EXPECT_EQ(io->Write(L""), 0);
    EXPECT_TRUE(io->IsOpen());
    EXPECT_EQ(ReadAllText(io->GetPath()), "abcde\r\n");
}

struct TakenCase {
    int taken;             // files already there: the stamped name, then [01], [02], ...
    const wchar_t* suffix; // what goes before ".log" in the chosen name
};

// Without it the test names carry the suffix pointer's bytes, which move with every build.
void PrintTo(const TakenCase& c, std::ostream* os)
{
    *os << c.taken << " taken";
}

class LogFileTakenName : public LogFile, public ::testing::WithParamInterface<TakenCase> {};

// With three names taken, the stamped one, [01] and [02] exist and the text goes to [03]. With 100
// taken, every number up to [99] is used up, so the text is appended to [99], which then reads
// "old;new".
TEST_P(LogFileTakenName, FirstWriteGoesToTheFirstFreeNumberOrAppendsTo99)
{
    // The channel is made first because its stamped name is needed to create the files in its way.
    // This works because the free number is looked for at the first write, not in the constructor.
    CRef<CFileIO> io = Channel();
    const std::wstring stamped = io->GetPath();
    // The 4 is the length of ".log"; numbers go between the stamp and the extension.
    const std::wstring base = stamped.substr(0, stamped.size() - 4);
    for (int i = 0; i < GetParam().taken; ++i) {
        wchar_t number[8];
        swprintf(number, 8, L"[%02d]", i);
        // Index 0 stands for the plain stamped name, so the "[00]" formatted for it is not used.
        Touch(i == 0 ? stamped : base + number + L".log", "old;");
    }
    io->Write(L"new");
    const std::wstring chosen = base + GetParam().suffix + L".log";
    EXPECT_EQ(io->GetPath(), chosen);
    EXPECT_EQ(ReadAllText(chosen), GetParam().taken >= 100 ? "old;new" : "new");
    if (GetParam().taken > 0) {
        EXPECT_EQ(ReadAllText(stamped), "old;") << "a taken file is left alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, LogFileTakenName,
    ::testing::Values(TakenCase{0, L""}, TakenCase{1, L"[01]"}, TakenCase{2, L"[02]"}, TakenCase{3, L"[03]"},
        TakenCase{99, L"[99]"}, TakenCase{100, L"[99]"}));

TEST_F(LogFile, OtherProcessesMayReadButNotWriteWhileOpen)
{
    CRef<CFileIO> io = Channel();
    io->Write(L"x");
    const std::wstring path = io->GetPath();
    // The reader has to share writing, since the channel already holds the file open for writing;
    // without FILE_SHARE_WRITE Windows would refuse this open whatever the channel itself shares.
    win::CHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        0, nullptr));
    EXPECT_NE(reader.Get(), INVALID_HANDLE_VALUE);
    if (reader.Get() != INVALID_HANDLE_VALUE)
        reader.Reset();
    win::CHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr));
    // The writer shares both reading and writing, so the refusal comes from the share mode the
    // channel opened the file with.
    EXPECT_EQ(writer.Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    writer.Reset();
    // The last release closes the file.
    io.Reset();
    // A share mode of 0 asks for the file exclusively, so this open succeeds only if the channel
    // has closed its handle.
    writer.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_NE(writer.Get(), INVALID_HANDLE_VALUE);
    writer.Reset();
}

TEST_F(LogFile, TextIsWrittenInTheAnsiCodePageWithoutByteOrderMark)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "expected bytes are those of code page 1252";
    CRef<CFileIO> io = Channel();
    // e acute and the euro sign exist in 1252; a kana does not; the box bar
    // of the trace lines has a best-fit stand-in.
    EXPECT_EQ(io->Write(L"\x00E9\x20AC\x3042\x2502"), 4);
    // Four characters become four bytes: E9 for the accented e, 80 for the euro sign, a question
    // mark for the kana and A6, the broken bar, for the box bar.
    EXPECT_EQ(ReadAllText(io->GetPath()), std::string("\xE9\x80?\xA6"));
}

// The limit applies to the converted bytes, and the return value is the number written after the
// cut. In the last case 1022 letters leave one byte free, so where an accented e takes one byte
// the first fits and the second is dropped.
TEST_F(LogFile, TextLongerThan1023BytesIsCutToWholeCharacters)
{
    struct Case {
        std::wstring text;
        std::string written;
    } cases[] = {
        {std::wstring(1023, L'a'), std::string(1023, 'a')},
        {std::wstring(1024, L'b'), std::string(1023, 'b')},
        {std::wstring(5000, L'c'), std::string(1023, 'c')},
        {std::wstring(1022, L'd') + L"\x00E9\x00E9", Ansi(std::wstring(1022, L'd') + L"\x00E9")},
    };
    for (const Case& c : cases) {
        // A folder for each case keeps files stamped in the same second from pushing one another
        // to numbered names.
        CTestDir dir;
        CRef<CFileIO> io(new CFileIO(L"Long", false, dir.Path().c_str()));
        EXPECT_EQ(io->Write(c.text.c_str()), static_cast<long>(c.written.size()));
        EXPECT_EQ(ReadAllText(io->GetPath()), c.written);
    }
}

TEST_F(LogFile, PathLongerThan255CharactersIsCutAndItsNumberedNameStillFits)
{
    // The name alone exceeds the limit, so the cut falls inside it and both the stamp and ".log"
    // are lost. That is why the numbered name below is the cut path with "[01]" at its very end.
    const std::wstring name(300, L'n');
    CRef<CFileIO> io = Channel(name.c_str());
    const std::wstring path = io->GetPath();
    ASSERT_EQ(path.size(), CFileIO::kMaxPathChars);
    EXPECT_EQ(path.substr(0, m_dir.Path().size() + 1), m_dir.Path() + L"\\");
    // The cut name is taken: the numbered one adds "[01]" and reaches 259.
    Touch(path, "taken");
    EXPECT_EQ(io->Write(L"z"), 1);
    EXPECT_EQ(io->GetPath(), path + L"[01]");
    // 255 characters plus the 4 of "[01]" make 259, which with the terminating null fills a
    // MAX_PATH buffer of 260 exactly.
    EXPECT_EQ(io->GetPath().size(), 259u);
    EXPECT_EQ(ReadAllText(path + L"[01]"), "z");
}

TEST_F(LogFile, FileThatCannotBeOpenedLosesTheRecordAndIsTriedAgain)
{
    // A name the file system refuses.
    CRef<CFileIO> io = Channel(L"bad*name");
    EXPECT_EQ(io->Write(L"lost"), CFileIO::kOpenFailed);
    // Read as a 32-bit signed long this is -2, so a failed open cannot be mistaken for a count of
    // characters.
    EXPECT_EQ(io->WriteLine(L"lost"), static_cast<long>(0xFFFFFFFEu));
    EXPECT_FALSE(io->IsOpen());
    // The failure is not remembered as final: the channel stays closed and each later write tries
    // the open again.
    EXPECT_EQ(io->Write(L"again"), CFileIO::kOpenFailed);
    EXPECT_TRUE(FindFiles(m_dir.Path(), L"*").empty());
}

struct FlushCase {
    bool autoflush;
    int flushesPerGroup;
};

// By field: the bytes gtest prints otherwise include padding, which differs from build to build.
void PrintTo(const FlushCase& c, std::ostream* os)
{
    *os << (c.autoflush ? "autoflush" : "no autoflush");
}

class LogFileFlush : public LogFile, public ::testing::WithParamInterface<FlushCase> {};

// The disk flush depends on two things, the autoflush setting and the end of the outermost group.
// Two complete groups therefore give 2 flushes with autoflush and 0 without.
TEST_P(LogFileFlush, AutoflushFlushesAtTheEndOfEachOutermostGroupOnly)
{
    CRef<CCountingFileIO> io(new CCountingFileIO(L"Flush", GetParam().autoflush, m_dir.Path().c_str()));
    // Not open yet: nothing to flush.
    io->Flush();
    EXPECT_EQ(io->flushes, 0);
    CRef<CLog> log(new CLog(1, io.Get()));
    // A record written outside any group causes no disk flush, even with autoflush on.
    log->Write(L"outside a group");
    EXPECT_EQ(io->flushes, 0);
    log->BeginWrite();
    log->BeginWrite();
    log->Write(L"inner");
    log->EndWrite();
    // The inner end only brings the nesting back to one level; the group is still open, so nothing
    // is flushed yet.
    EXPECT_EQ(io->flushes, 0);
    log->EndWrite();
    EXPECT_EQ(io->flushes, GetParam().flushesPerGroup);
    log->BeginWrite();
    log->Write(L"second");
    log->EndWrite();
    EXPECT_EQ(io->flushes, 2 * GetParam().flushesPerGroup);
}

INSTANTIATE_TEST_SUITE_P(Autoflush, LogFileFlush, ::testing::Values(FlushCase{false, 0}, FlushCase{true, 1}));

TEST_F(LogFile, ThreadsWriteWholeRecords)
{
    CRef<CFileIO> io = Channel(L"Threads");
    // Workers hold a plain pointer to the channel. It stays valid because the test keeps its CRef
    // and waits for the threads before leaving.
    struct Worker {
        CFileIO* io;
        wchar_t mark;
    } workers[] = {{io.Get(), L'a'}, {io.Get(), L'b'}, {io.Get(), L'c'}};
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) {
        threads[i] = CreateThread(
            nullptr, 0,
            [](void* p) WINAPI -> DWORD {
                auto* w = static_cast<Worker*>(p);
                // Each thread has a log object of its own, and all three share one channel. Its
                // lock must keep the prefix, text and line end of a record together; otherwise
                // pieces from different threads would mix within a line.
                CRef<CLog> log(new CLog(GetCurrentThreadId(), w->io));
                std::wstring text(40, w->mark);
                for (int n = 0; n < 200; ++n)
                    log->Write(text.c_str());
                return 0;
            },
            &workers[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    WaitForMultipleObjects(3, threads, TRUE, INFINITE);
    for (HANDLE t : threads)
        win::CHandle(t).Reset();
    // The channel still has the file open here, so reading it back relies on the read sharing.
    std::vector<std::string> lines = ReadLines(io->GetPath());
    // Three threads with 200 records each make 600 lines; a lost or split record changes the count
    // or fails the text check.
    ASSERT_EQ(lines.size(), 600u);
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 76u);
        // The prefix takes 36 characters: 10 for the bracketed thread id and 26 for the bracketed
        // time. With the 40 letters of text that makes the 76 required above. No depth bars come
        // between, since nothing was indented.
        std::string text = line.substr(36);
        EXPECT_TRUE(text == std::string(40, 'a') || text == std::string(40, 'b') || text == std::string(40, 'c'))
            << line;
    }
}

// Where the file goes, for the locations that create nothing (the ones that
// create folders beside the executable run through the test host).
class LogLocation : public TempDirTest {};

TEST_F(LogLocation, SelectsTheFolderItNames)
{
    const std::wstring out = m_dir.File(L"Out");
    CreateDirectoryW(out.c_str(), nullptr);
    Touch(out + L"\\marker.txt");
    const std::wstring missing = m_dir.File(L"NoSuchFolder");
    wchar_t desktop[MAX_PATH] = {};
    // The last argument asks Windows to create the desktop folder if it is missing, so the path
    // can be compared on a fresh account too.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOP, TRUE));
    // A folder is used as it is, and a file stands for the folder holding it. Whatever cannot be
    // resolved falls back to the executable's folder, including the keyword in the wrong case.
    // Every expected result ends in exactly one backslash.
    struct Case {
        const wchar_t* label;
        std::wstring location;
        std::wstring folder;
    } cases[] = {
        {L"desktop", L"desktop", WithBackslash(desktop)},
        {L"current", L"current", ExeFolder()},
        {L"empty", L"", ExeFolder()},
        {L"case matters", L"Desktop", ExeFolder()},
        {L"existing folder", out, out + L"\\"},
        {L"existing folder with backslash", out + L"\\", out + L"\\"},
        {L"existing file", out + L"\\marker.txt", out + L"\\"},
        {L"missing folder", missing, ExeFolder()},
        {L"longer than 259", m_dir.Path() + L"\\" + std::wstring(300, L'x'), ExeFolder()},
        {L"dot path too long to join", L".\\" + std::wstring(300, L'y'), ExeFolder()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileIO::ResolveFolder(c.location.c_str()), c.folder) << Wide2Utf8(c.label);
    // A null location is treated like an empty one.
    EXPECT_EQ(CFileIO::ResolveFolder(nullptr), ExeFolder());
    EXPECT_FALSE(FileExists(missing)) << "no folder is made for a path without a dot";
}

// A bare name has no folder part to cut off, so its folder must come from the current directory.
TEST_F(LogLocation, BareFileNameMeansTheCurrentDirectoryNotTheRoot)
{
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    Touch(m_dir.File(L"marker.txt"));
    ASSERT_TRUE(SetCurrentDirectoryW(m_dir.Path().c_str()));
    std::wstring folder = CFileIO::ResolveFolder(L"marker.txt");
    // The current directory belongs to the whole process, so it is put back before the result is
    // checked. Windows also cannot remove a directory that is still current, which would hinder
    // the cleanup of the temporary folder.
    SetCurrentDirectoryW(old);
    EXPECT_EQ(folder, m_dir.Path() + L"\\");
}

TEST_F(LogLocation, LocationIsCutAt259CharactersBeforeItsTrailingBackslashGoes)
{
    // A folder of 258 characters: the location is that folder, a backslash,
    // and more, so the cut keeps the folder and its backslash.
    std::wstring folder = m_dir.Path();
    while (folder.size() < 258) {
        // Each round adds a backslash and up to 50 letters, stopping at exactly 258. From 200
        // characters the first segment takes 50 and reaches 251, and the second takes 6 and
        // reaches 258. At 257 there is room for the backslash alone, so the loop gives up and the
        // test is skipped.
        size_t segment = std::min<size_t>(50, 258 - folder.size() - 1);
        if (segment == 0)
            break;
        folder += L"\\" + std::wstring(segment, L'f');
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // Without long path support CreateDirectoryW refuses paths near this length, so the folder may
    // not exist even though the string has the right size.
    if (folder.size() != 258 || !FileExists(folder))
        GTEST_SKIP() << "cannot make a folder path of 258 characters here";
    // The folder's 258 characters and the backslash after it make 259, so the cut falls just
    // before "more". Were the trailing backslash removed before the cut, the one left by the cut
    // would remain on the location.
    const std::wstring location = folder + L"\\more\\than\\fits";
    EXPECT_EQ(CFileIO::ResolveFolder(location.c_str()), folder + L"\\");
}

} // namespace
