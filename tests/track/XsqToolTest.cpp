// xsqtool, the command-line host, run as a separate process on files of the
// test's own: what it prints, its exit codes, and what it leaves on disk.
#include "DocumentedJournal.h"
#include "NamedCase.h"
#include "PendingFile.h"
#include "PluginTest.h"
#include "RedirectedStartup.h"
#include "TestDir.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include "ZelXsqVersion.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = CXsqBuilder::Bytes;

struct ToolRun {
    // Keeps this value when the process cannot be started, so a failed start matches none of the
    // codes 0, 1 and 2 the tests expect.
    DWORD exitCode = 0xFFFFFFFF;
    std::string out; // UTF-8
    std::string err;
};

// Quotes an argument that holds a space or tab, so that New title arrives as one argument, while
// Song stays bare. An empty argument needs the quotes too, or it would vanish from the command
// line.
std::wstring Quote(const std::wstring& arg)
{
    return arg.find_first_of(L" \t") == std::wstring::npos && !arg.empty() ? arg : L"\"" + arg + L"\"";
}

class XsqTool : public TempDirTest {
protected:
    // Runs the tool to its end and returns what it left. The two streams go to files instead of
    // pipes, so nothing has to read them while the tool is running.
    ToolRun Run(const std::vector<std::wstring>& args)
    {
        ToolRun run;
        const std::wstring outPath = m_outputs.File(L"stdout.txt"), errPath = m_outputs.File(L"stderr.txt");
        // The child can write to the two files only if their handles are inheritable and
        // CreateProcessW is told to pass handles on; both settings are needed.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        {
            // CREATE_ALWAYS empties what an earlier Run of the same test wrote, so each result
            // holds its own output only. The inner block closes the handles before the files are
            // read back.
            win::CHandle out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
            win::CHandle err(CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
            std::wstring command = Quote(BinDir() + L"\\xsqtool.exe");
            for (const std::wstring& a : args)
                command += L" " + Quote(a);
            STARTUPINFOW startup = RedirectedStartup(out.Get(), err.Get());
            PROCESS_INFORMATION process = {};
            // No program name is given, so the first word of the command line names it.
            // CreateProcessW may write into that buffer, hence the pointer into a modifiable
            // string.
            if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
                ADD_FAILURE() << "cannot start xsqtool";
                return run;
            }
            win::CHandle thread(process.hThread), child(process.hProcess);
            // If the tool is still running after 60 seconds, the exit code read next is
            // STILL_ACTIVE (259), which no test expects.
            WaitForSingleObject(child.Get(), 60000);
            GetExitCodeProcess(child.Get(), &run.exitCode);
        }
        // Line ends as text mode writes them do not matter here.
        for (const auto& stream : {std::make_pair(&run.out, outPath), std::make_pair(&run.err, errPath)}) {
            for (unsigned char c : ReadAllBytes(stream.second)) {
                if (c != '\r')
                    stream.first->push_back(static_cast<char>(c));
            }
        }
        return run;
    }
    // Puts a built file into the scanned folder; `name` may lead into a subfolder that exists.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    std::wstring Song(const std::wstring& name, const CXsqBuilder& builder)
    {
        const std::wstring path = m_dir.File(name);
        EXPECT_TRUE(builder.WriteTo(path));
        return path;
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // The tool's output goes to a folder of its own, away from scanned files.
    CTestDir m_outputs;
};

// Being a macro, it reports the line of the test that uses it. Has is found because the test
// bodies belong to classes derived from XsqTool.
#define EXPECT_HAS(text, part) EXPECT_TRUE(Has(text, part)) << "missing \"" << (part) << "\" in:\n" \
                                                            << (text)

TEST_F(XsqTool, NewWritesTheContainerLayoutTheBuilderMakes)
{
    const std::wstring out = m_dir.File(L"new.xsq");
    const ToolRun run = Run({L"new", out, L"--codec", L"1", L"--frames", L"1000", L"--channel-config", L"0x400",
        L"--frame-length", L"0x22", L"--content-id", L"00112233445566778899AABBCCDDEEFF01234567", L"--title",
        L"Song", L"--album", L"\u00C5lbum", L"--tag-size", L"100", L"--audio-bytes", L"0"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    Bytes secure(80, 0);
    const unsigned char id[20] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
        0xEE, 0xFF, 0x01, 0x23, 0x45, 0x67};
    std::copy(id, id + 20, secure.begin() + 16);
    // The header word gathers the options: codec 1 is 0x01000000, the channel configuration 0x400
    // and the frame length 0x22. The remaining 0x2000 comes from no option given here. The texts
    // are UTF-16 frames since --ansi is absent, and no artist was given, so there is no TPE1
    // frame.
    const Bytes expected = CXsqBuilder()
                               .AddFrame(CXsqBuilder::Utf16Frame("TIT2", u"Song"))
                               .AddFrame(CXsqBuilder::Utf16Frame("TALB", u"\u00C5lbum"))
                               .PadTagTo(100)
                               .AudioHeader(0x01002422, 1000)
                               .SecureHeaderBytes(secure)
                               .Build();
    EXPECT_EQ(ReadAllBytes(out), expected);
}

TEST_F(XsqTool, NewThenInfoShowsEveryPropertyAsTableAndJson)
{
    const std::wstring out = m_dir.File(L"song.xsq");
    ASSERT_EQ(Run({L"new", out, L"--codec", L"0", L"--frames", L"44", L"--title", L"Sample", L"--artist", L"ZelXsq",
                      L"--ansi"})
                  .exitCode,
        0u);
    const ToolRun table = Run({L"info", out});
    ASSERT_EQ(table.exitCode, 0u) << table.err;
    // The line end belongs to the check: without it a duration of 10 would pass as well.
    EXPECT_HAS(table.out, "0x1100  duration           1\n");
    EXPECT_HAS(table.out, "0x1102  codecId            16");
    EXPECT_HAS(table.out, "0x1103  bitRate            132000");
    EXPECT_HAS(table.out, "0x1207  title              Sample");
    // A text the file does not have is shown as an error in its own row; the run as a whole still
    // ended with 0.
    EXPECT_HAS(table.out, "0x120C  album              error 0x80040A04 ZEL_E_NO_VALUE");
    const ToolRun json = Run({L"info", L"--json", out});
    ASSERT_EQ(json.exitCode, 0u) << json.err;
    EXPECT_HAS(json.out, "{\"index\": 10, \"id\": \"0x1210\", \"name\": \"artist\", \"value\": \"ZelXsq\"}");
    EXPECT_HAS(json.out, "\"name\": \"album\", \"error\": {\"hresult\": \"0x80040A04\", \"name\": \"ZEL_E_NO_VALUE\"");
    EXPECT_HAS(json.out, "\"name\": \"pcmDataSize\", \"value\": 176400");
}

TEST_F(XsqTool, NewLeavesAnExistingFileAloneUnlessForced)
{
    const std::wstring out = m_dir.File(L"song.xsq");
    // Three bytes that are no container, so any write by the tool shows at once.
    WriteAllBytes(out, Bytes{1, 2, 3});
    const ToolRun refused = Run({L"new", out});
    EXPECT_EQ(refused.exitCode, 1u);
    EXPECT_HAS(refused.err, "ERROR_FILE_EXISTS");
    EXPECT_EQ(ReadAllBytes(out), (Bytes{1, 2, 3}));
    // The option's value must be refused before --force takes effect, or the old file would be
    // lost to a mistyped command. A wrong command line ends with 2, a refused file with 1.
    const ToolRun bad = Run({L"new", out, L"--force", L"--sampling-field", L"0x8000"});
    EXPECT_EQ(bad.exitCode, 2u);
    EXPECT_EQ(ReadAllBytes(out), (Bytes{1, 2, 3}));
    EXPECT_EQ(Run({L"new", out, L"--force"}).exitCode, 0u);
    EXPECT_GT(ReadAllBytes(out).size(), 1024u);
}

TEST_F(XsqTool, SetWritesThroughThePlugInAndInfoReadsItBack)
{
    const std::wstring song = Song(L"song.xsq", CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old")).AddFrame(CXsqBuilder::AnsiFrame("TALB", "Album")).PayloadPattern(2000));
    // One command covers the three kinds of change: a title replaced, an artist added where there
    // was none, and an album removed.
    const ToolRun set = Run({L"set", song, L"--title", L"New title", L"--artist", L"\u65E5\u672C", L"--clear-album"});
    ASSERT_EQ(set.exitCode, 0u) << set.err;
    const ToolRun info = Run({L"info", song});
    EXPECT_HAS(info.out, "title              New title");
    // The same two characters as UTF-8, three bytes each.
    EXPECT_HAS(info.out, "artist             \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_HAS(info.out, "album              error 0x80040A04");
    // No copy is left behind in the folder.
    WIN32_FIND_DATAW data;
    // The pattern takes names that begin with xsq, so song.xsq itself does not count. An invalid
    // find handle means that nothing matched.
    const win::CFindHandle find(FindFirstFileW((m_dir.Path() + L"\\xsq*").c_str(), &data));
    EXPECT_EQ(find.Get(), INVALID_HANDLE_VALUE) << "left over: " << Wide2Utf8(data.cFileName);
}

// One refused set command: the file before it, the options after the file name, and the exit code
// and part of the error text expected.
struct SetRefusal : CNamedCase<> {
    Bytes content;
    bool readOnly;
    std::vector<std::wstring> options;
    unsigned long exitCode;
    const char* said;
};

// The first two cases fail on the file and end with 1, the others fail on the command line and end
// with 2. TitleTwice shows that --title and --clear-title count as the same setting.
const SetRefusal kSetRefusals[] = {
    // The plug-in's CanRead answer says why, before anything is opened.
    {"NotAContainer", Bytes(200, 'x'), false, {L"--title", L"T"}, 1,
        "song.xsq: not a container file (CanRead answers invalidFile, 0xD005); nothing written"},
    {"ReadOnlyFile", CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old")).Build(), true, {L"--title", L"T"}, 1,
        "ZEL_E_"},
    {"NothingToSet", CXsqBuilder().Build(), false, {}, 2, "set needs"},
    {"TitleTwice", CXsqBuilder().Build(), false, {L"--title", L"A", L"--clear-title"}, 2, "given twice"},
    {"UnknownOption", CXsqBuilder().Build(), false, {L"--genre", L"Jazz"}, 2, "unknown option --genre"},
};

class XsqToolSet : public XsqTool, public ::testing::WithParamInterface<SetRefusal> {};

TEST_P(XsqToolSet, RefusedSetLeavesTheFileAsItWas)
{
    const SetRefusal& c = GetParam();
    const std::wstring song = m_dir.File(L"song.xsq");
    WriteAllBytes(song, c.content);
    // The attribute can only be set once the content is written, as a read-only file would refuse
    // it.
    if (c.readOnly)
        SetFileAttributesW(song.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<std::wstring> args = {L"set", song};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = Run(args);
    // Cleared before the checks and in every case, so that the folder can be removed afterwards.
    SetFileAttributesW(song.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_HAS(run.err, c.said);
    EXPECT_EQ(ReadAllBytes(song), c.content);
}

INSTANTIATE_TEST_SUITE_P(Cases, XsqToolSet, ::testing::ValuesIn(kSetRefusals), CaseName());

// The plug-in's own version is the DLL's file version; the description's
// version text is the host's (the stand-in host answers 37 unless told).
TEST_F(XsqTool, AboutShowsTheDllsFileVersionAndTheHostVersionAsSuch)
{
    const ToolRun run = Run({L"about"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_HAS(run.out, "Name:         XSQ Content Plug-In\n");
    EXPECT_HAS(run.out, std::string("File version: ") + ZEL_VERSION_TEXT + "\n");
    // The folder in between depends on where the build lies, so only the label and the file name
    // are checked.
    EXPECT_HAS(run.out, "Module:       ");
    EXPECT_HAS(run.out, "\\ZelXsq.dll\n");
    // The host's 37 is shown as 3.7.
    EXPECT_HAS(run.out, "Host version: 3.7 (");
    // The leading line end limits this to a line that starts with the word, so a bare version line
    // cannot pass for the plug-in's own.
    EXPECT_FALSE(Has(run.out, "\nVersion:")) << run.out;
    EXPECT_HAS(run.out, "Format:       4 XSQ\n");
}

TEST_F(XsqTool, CheckNamesTheAnswerAndFailsUnlessAllAreReadable)
{
    const std::wstring good = Song(L"good.xsq", CXsqBuilder());
    const std::wstring junk = m_dir.File(L"junk.xsq");
    WriteAllBytes(junk, Bytes(100, 'j'));
    const std::wstring text = m_dir.File(L"notes.txt");
    WriteAllBytes(text, Bytes(10, 't'));
    const std::wstring missing = m_dir.File(L"missing.xsq");
    // All files readable gives 0. In the run below one readable file does not make up for the
    // other three, and each of them still gets its own answer.
    EXPECT_EQ(Run({L"check", good}).exitCode, 0u);
    const ToolRun run = Run({L"check", good, junk, text, missing});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_HAS(run.out, "good.xsq: readable (0x0003)");
    EXPECT_HAS(run.out, "junk.xsq: invalidFile (0xD005)");
    EXPECT_HAS(run.out, "notes.txt: notSupported (0x8000)");
    EXPECT_HAS(run.out, "missing.xsq: fileNotFound (0xA006)");
}

// A write that was cut off: check names it, repair finishes it, once.
TEST_F(XsqTool, CheckNamesAPendingWriteAndRepairCompletesIt)
{
    // MakePendingFile returns the file's bytes both as the cut-off write left them and as they
    // must be once it is finished.
    const std::wstring cut = m_dir.File(L"cut.xsq");
    const PendingFile file = MakePendingFile(cut, CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old")).PayloadPattern(150000), "Finished");
    const std::wstring good = Song(L"good.xsq", CXsqBuilder());

    const ToolRun check = Run({L"check", cut, good});
    // A pending write is no failure: the file counts as readable and the exit code stays 0.
    EXPECT_EQ(check.exitCode, 0u) << check.err;
    EXPECT_HAS(check.out, "cut.xsq: readable (0x0003), an interrupted write is pending (xsqtool repair finishes it)\n");
    EXPECT_HAS(check.out, "good.xsq: readable (0x0003)\n");
    // Check only reads; the pending write must still be there for repair to finish.
    EXPECT_TRUE(ReadAllBytes(cut) == file.pending) << "check changed the file";

    const ToolRun repair = Run({L"repair", cut, good});
    EXPECT_EQ(repair.exitCode, 0u) << repair.err;
    EXPECT_HAS(repair.out, "cut.xsq: completed an interrupted write\n");
    EXPECT_HAS(repair.out, "good.xsq: nothing to do\n");
    EXPECT_TRUE(ReadAllBytes(cut) == file.finished);
    // A second repair finds no pending write any more, so repeating the command does no harm.
    EXPECT_HAS(Run({L"repair", cut}).out, "cut.xsq: nothing to do\n");
    EXPECT_HAS(Run({L"info", cut}).out, "title              Finished");
}

// Files may carry a journal of the previous release's layout as well as of
// the current one: check names both, repair finishes both.
TEST_F(XsqTool, CheckAndRepairKnowBothJournalLayouts)
{
    for (unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        DocumentedJournal::Write write;
        write.oldFile = CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old")).PadTagTo(200).PayloadPattern(150000).Build();
        // Must repeat the 200 given to PadTagTo above, since it describes the tag inside oldFile.
        // The new tag of 1024 bytes is 824 larger, so the write changes the file's size.
        write.oldTagSize = 200;
        write.newTag = CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Layout")).PadTagTo(1024).Tag();
        write.version = version;
        // Each layout gets a file name of its own, so the second round does not meet the first
        // one's file.
        const std::wstring cut = m_dir.File(L"layout" + std::to_wstring(version) + L".xsq");
        WriteAllBytes(cut, DocumentedJournal::Pending(write, {1, true, false}));

        const ToolRun check = Run({L"check", cut});
        EXPECT_EQ(check.exitCode, 0u) << check.err;
        EXPECT_HAS(check.out, "readable (0x0003), an interrupted write is pending (xsqtool repair finishes it)\n");
        const ToolRun repair = Run({L"repair", cut});
        EXPECT_EQ(repair.exitCode, 0u) << repair.err;
        EXPECT_HAS(repair.out, ": completed an interrupted write\n");
        // The expected bytes come from the same Write that made the pending file, so both layouts
        // are held to their own description.
        EXPECT_TRUE(ReadAllBytes(cut) == DocumentedJournal::Finished(write));
        EXPECT_HAS(Run({L"info", cut}).out, "title              Layout");
    }
}

// As set does: the plug-in's CanRead answer names a file that is not a
// container before anything is opened.
TEST_F(XsqTool, RepairReportsFilesItCannotOpenForWriting)
{
    const std::wstring junk = m_dir.File(L"junk.xsq");
    WriteAllBytes(junk, Bytes(100, 'j'));
    // Both files are named in one run: the failure on the first does not keep the second from
    // being tried.
    const ToolRun run = Run({L"repair", junk, m_dir.File(L"missing.xsq")});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_HAS(run.err, "junk.xsq: not a container file (CanRead answers invalidFile, 0xD005); nothing written");
    EXPECT_HAS(run.err, "missing.xsq: cannot open for writing");
    EXPECT_TRUE(ReadAllBytes(junk) == Bytes(100, 'j'));
    // No file at all is a wrong command line, hence 2 and not 1.
    EXPECT_EQ(Run({L"repair"}).exitCode, 2u);
}

TEST_F(XsqTool, ScanWalksSubfoldersAndSumsUp)
{
    const std::wstring sub = m_dir.File(L"sub");
    // The folder must exist before the files below are written into it.
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    Song(L"a.xsq", CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "First")));
    // The upper-case ending shows that the scan does not depend on the case of the extension.
    Song(L"sub\\b.XSQ", CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TPE1", "Second")));
    WriteAllBytes(m_dir.File(L"sub\\c.xsq"), Bytes(50, 'c'));
    WriteAllBytes(m_dir.File(L"d.txt"), Bytes(5, 'd'));
    const ToolRun run = Run({L"scan", m_dir.Path()});
    // Unlike check, scan ends with 0 although one file is invalid and one unsupported; a folder
    // that does not exist gives 1.
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_HAS(run.out, "title=First");
    EXPECT_HAS(run.out, "artist=Second");
    EXPECT_HAS(run.out, "scanned 4 files: 2 readable, 1 invalid, 1 unsupported");
    EXPECT_EQ(Run({L"scan", m_dir.File(L"nothing")}).exitCode, 1u);
}

} // namespace
