// Trace scopes of the real plug-in: the test host runs in a folder of the
// test's own with a configuration beside it that sends the trace to a log
// file there, and the test reads the call tree back from that file.
#include "PluginTest.h"
#include "ProbeHost.h"
#include "TestDir.h"
#include "XsqBuilder.h"
#include <algorithm>
#include <map>

namespace {

std::string Configuration(const std::vector<std::string>& subjects)
{
    std::string xml = "<LOG><FACTORY name=\"IOutputLogSystemFactory\" "
                      "class=\"qxLogSys::File::COutputLogSystemFactory\"/><FILTERLIST>";
    for (const std::string& subject : subjects)
        xml += "<FILTER subject=\"" + subject + "\" minLevel=\"10\" maxLevel=\"10\"/>";
    return xml + "</FILTERLIST></LOG>";
}

const HRESULT kAccessFailed = static_cast<HRESULT>(0x80040416);
const std::vector<std::string> kAllThree = {"CTvxPcXsq", "CXsqFringe", "CXsqFile"};

// One trace line: its thread and its text after the time stamp.
struct TraceLine {
    std::string thread;
    std::string text;
};

// Entry and exit texts with `depth` levels of bars before them, as the
// lines of the file hold them (ANSI).
std::string Entry(int bars, const std::wstring& function)
{
    return Ansi(std::wstring(bars, L'\x2502') + L"\x250C " + function + L"()");
}
std::string Exit(int bars, const std::wstring& function, const std::wstring& result = L"0x00000000 [0]")
{
    return Ansi(std::wstring(bars, L'\x2502') + L"\x2514 " + function + L"() : return " + result);
}
std::string ExitWithoutResult(int bars, const std::wstring& function)
{
    return Ansi(std::wstring(bars, L'\x2502') + L"\x2514 " + function + L"()");
}
// "0x%08X [%d]" of a result, as exit lines show it.
std::wstring Result(HRESULT hr)
{
    wchar_t text[32];
    swprintf(text, 32, L"0x%08X [%d]", static_cast<unsigned>(hr), static_cast<int>(hr));
    return text;
}

std::string Record(int bars, const std::wstring& message)
{
    return Ansi(std::wstring(bars, L'\x2502') + L"\x2502 " + message);
}

using Lines = std::vector<std::string>;

// Lines one after another.
Lines Joined(std::initializer_list<Lines> parts)
{
    Lines lines;
    for (const Lines& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// A traced call `bars` deep: its entry, the lines inside it, and its exit.
Lines Call(int bars, const std::wstring& function, std::initializer_list<Lines> inside = {},
    const std::wstring& result = L"0x00000000 [0]")
{
    return Joined({{Entry(bars, function)}, Joined(inside), {Exit(bars, function, result)}});
}
// The same for the file object's constructor and destructor, whose exits
// show no result.
Lines CallWithoutResult(int bars, const std::wstring& function, std::initializer_list<Lines> inside = {})
{
    return Joined({{Entry(bars, function)}, Joined(inside), {ExitWithoutResult(bars, function)}});
}

class LogPluginTrace : public TempDirTest {
protected:
    LogPluginTrace() : m_probe(m_dir.Path()) {}

    std::wstring Song()
    {
        const std::wstring path = m_dir.File(L"song.xsq");
        EXPECT_TRUE(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Song")).Padding(16).WriteTo(path));
        return path;
    }

    // Runs the probe and answers the lines of the one log file it left.
    std::vector<TraceLine> Trace(const std::vector<std::string>& subjects, const std::wstring& verbs)
    {
        m_probe.WriteConfiguration(Configuration(subjects));
        EXPECT_EQ(m_probe.Run(verbs), 0) << m_probe.Output();
        std::vector<std::wstring> files = FindFiles(m_dir.Path(), L"ZelXsq-*.log");
        EXPECT_EQ(files.size(), 1u);
        std::vector<TraceLine> lines;
        if (files.empty())
            return lines;
        for (const std::string& line : ReadLines(m_dir.File(files[0]))) {
            // "[0000ABCD][2024/01/15(12:34:56.789)]" and the text.
            EXPECT_TRUE(line.size() > 36 && line[0] == '[' && line[9] == ']' && line[35] == ']') << line;
            lines.push_back({line.substr(1, 8), line.size() > 36 ? line.substr(36) : std::string()});
        }
        return lines;
    }

    static std::vector<std::string> Texts(const std::vector<TraceLine>& lines)
    {
        std::vector<std::string> texts;
        for (const TraceLine& line : lines)
            texts.push_back(line.text);
        return texts;
    }

    // The lines from the first that is `first` up to the next that is `last`.
    // (In code page 1252 both corners become "+", so an entry and an exit
    // without result read alike.)
    static std::vector<std::string> Between(
        const std::vector<std::string>& texts, const std::string& first, const std::string& last)
    {
        auto from = std::find(texts.begin(), texts.end(), first);
        auto to = from == texts.end() ? texts.end() : std::find(from + 1, texts.end(), last);
        if (to == texts.end())
            return {"<no lines from " + first + " to " + last + ">"};
        return std::vector<std::string>(from, to + 1);
    }

    CProbeHost m_probe;
};

TEST_F(LogPluginTrace, AllThreeClassesShowTheCallTreeOfAnOpen)
{
    const std::wstring song = Song();
    std::vector<std::string> texts = Texts(Trace(kAllThree, L"create open \"" + song + L"\" close release"));
    const Lines expected = Call(0, L"CTvxPcXsq::OpenPcFile",
        {
            Call(1, L"CXsqFringe::OpenPcFile",
                {
                    Call(2, L"CXsqFile::Open"),
                    Call(2, L"CXsqFile::GetFileInfo",
                        {
                            Call(3, L"CXsqFile::ReadId3Tag",
                                {
                                    Call(4, L"CXsqFile::ReadId3FrameDescriptor"),
                                    Call(4, L"CXsqFile::ReadId3FrameDescriptor", {}, L"0x00000001 [1]"),
                                },
                                L"0x00000001 [1]"),
                            Call(3, L"CXsqFile::ReadAudioHeader"),
                            Call(3, L"CXsqFile::ReadSecureAudioHeader"),
                        }),
                }),
        });
    EXPECT_EQ(Between(texts, expected.front(), expected.back()), expected);
    // Construction: the members first, each scope closing before the next
    // opens; the file object's constructor and destructor show no result.
    const Lines construction = Joined({
        CallWithoutResult(0, L"CXsqFile::CXsqFile"),
        Call(0, L"CXsqFringe::CXsqFringe"),
        Call(0, L"CTvxPcXsq::CTvxPcXsq"),
        Call(0, L"CTvxPcXsq::FinalConstruct"),
    });
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + std::min(texts.size(), construction.size())),
        construction);
    const Lines release = Joined({
        Call(0, L"CTvxPcXsq::FinalRelease"),
        Call(0, L"CXsqFringe::~CXsqFringe"),
        CallWithoutResult(0, L"CXsqFile::~CXsqFile", {Call(1, L"CXsqFile::Close")}),
    });
    ASSERT_GE(texts.size(), release.size());
    EXPECT_EQ(std::vector<std::string>(texts.end() - release.size(), texts.end()), release);
}

TEST_F(LogPluginTrace, FailuresShowTheirResultsAndRecordsAtTheFailingDepth)
{
    const std::wstring song = Song();
    // A folder exists but cannot be opened as a file: the container fails.
    const std::wstring folder = m_dir.File(L"folder.xsq");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::vector<std::string> texts = Texts(Trace(kAllThree,
        L"create open \"" + folder + L"\" open \"" + song + L"\" count-null close init release"));

    const Lines pointer = Call(0, L"CTvxPcXsq::GetPropertyCount",
        {Call(1, L"CXsqFringe::GetPropertyCount", {{Record(1, L"plCount is NULL.")}}, Result(E_POINTER))},
        Result(E_POINTER));
    EXPECT_EQ(Between(texts, pointer.front(), pointer.back()), pointer);
    EXPECT_EQ(Result(E_POINTER), L"0x80004003 [-2147467261]");

    // The container's record stands two bars deep, then its own bar.
    std::vector<std::string> open = Between(texts, Entry(2, L"CXsqFile::Open"), Exit(2, L"CXsqFile::Open", Result(E_UNEXPECTED)));
    ASSERT_EQ(open.size(), 3u) << ::testing::PrintToString(texts);
    // A folder refuses the open with ERROR_ACCESS_DENIED.
    EXPECT_EQ(open[1], Record(2, L"::CreateFile( " + folder + L" ) failed. [0x80070005]"));
    std::vector<std::string> fringe =
        Between(texts, Exit(2, L"CXsqFile::Open", Result(E_UNEXPECTED)),
            Exit(0, L"CTvxPcXsq::OpenPcFile", Result(kAccessFailed)));
    ASSERT_GE(fringe.size(), 3u) << ::testing::PrintToString(texts);
    // The track's record shows the same error: neither the container's
    // record, its exit line nor the process's first raise changed it.
    EXPECT_EQ(fringe[1], Record(1, L"CXsqFile::Open( " + folder + L", ReadOnly ) failed. [0x80070005]"));
    // The failed open closes the track again inside its own scope.
    EXPECT_EQ(fringe[2], Entry(2, L"CXsqFringe::ClosePcFile"));
    EXPECT_EQ(fringe[fringe.size() - 2], Exit(1, L"CXsqFringe::OpenPcFile", Result(kAccessFailed)));

    EXPECT_NE(std::find(texts.begin(), texts.end(), Exit(0, L"CTvxPcXsq::Init")), texts.end());
}

TEST_F(LogPluginTrace, FilterPassingTheTrackButNotTheFileLeavesTheFileOutOfTheTree)
{
    const std::wstring song = Song();
    std::vector<std::string> texts =
        Texts(Trace({"CXsqFringe"}, L"create open \"" + song + L"\" fileinfo close release"));
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("CXsqFile"), std::string::npos) << text;
        EXPECT_EQ(text.find("CTvxPcXsq"), std::string::npos) << text;
    }
    // The track's lines stand directly under each other: the file operations
    // inside the open neither write nor deepen.
    const Lines open = Joined({
        Call(0, L"CXsqFringe::OpenPcFile"),
        {Entry(0, L"CXsqFringe::GetFileInfo")},
        Call(1, L"CXsqFringe::GetDuration"),
    });
    EXPECT_EQ(Between(texts, open.front(), open.back()), open);
    EXPECT_NE(std::find(texts.begin(), texts.end(), Exit(0, L"CXsqFringe::GetFileInfo")), texts.end());
}

TEST_F(LogPluginTrace, TwoThreadsTracingAtOnceKeepTheirOwnIndentation)
{
    const std::wstring song = Song();
    const int rounds = 50;
    std::vector<TraceLine> lines = Trace(kAllThree, L"threads " + std::to_wstring(rounds) + L" \"" + song + L"\"");
    std::map<std::string, std::vector<std::string>> byThread;
    for (const TraceLine& line : lines)
        byThread[line.thread].push_back(line.text);
    ASSERT_EQ(byThread.size(), 2u);
    // Each thread's own lines form whole, balanced call trees at its own
    // depth, whatever the other thread wrote between them.
    const std::string openEntry = Entry(0, L"CTvxPcXsq::OpenPcFile");
    const std::string openExit = Exit(0, L"CTvxPcXsq::OpenPcFile");
    std::vector<std::string> reference;
    for (auto& thread : byThread) {
        const std::vector<std::string>& texts = thread.second;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), openEntry), rounds) << thread.first;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), openExit), rounds) << thread.first;
        std::vector<std::string> first = Between(texts, openEntry, openExit);
        EXPECT_EQ(first.size(), 18u) << thread.first;
        if (reference.empty())
            reference = first;
        EXPECT_EQ(first, reference) << thread.first;
        // After the last close nothing of this thread stays indented.
        EXPECT_EQ(texts.back(), ExitWithoutResult(0, L"CXsqFile::~CXsqFile")) << thread.first;
    }
    // Only lines that interleave show that the two wrote at the same time.
    size_t switches = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        switches += lines[i].thread != lines[i - 1].thread;
    if (switches <= 1)
        GTEST_SKIP() << "the threads happened to run one after the other";
}

} // namespace
