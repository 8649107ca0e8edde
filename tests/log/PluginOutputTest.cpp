// Where the plug-in's log file goes for each location, and that unloading the
// plug-in closes it: the test host runs in a folder of the test's own with a
// configuration beside it.
#include "NamedCase.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "TestDir.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

std::string Configuration(const std::string& factoryAttributes)
{
    return "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::File::COutputLogSystemFactory\" " +
        factoryAttributes +
        "/><FILTERLIST><FILTER subject=\"CTvxPcXsq\" minLevel=\"0\" maxLevel=\"10\"/></FILTERLIST></LOG>";
}

struct LocationCase : CNamedCase<> {
    std::string attributes; // "%DIR%" stands for the test's folder
    std::wstring folder;    // where the file must be, relative to the test's folder
    std::wstring prepare;   // a folder made first (relative), or empty
    std::wstring marker;    // a file made in it first, or empty
};

class LogPluginLocation : public TempDirTest, public ::testing::WithParamInterface<LocationCase> {};

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

TEST_P(LogPluginLocation, LogFileGoesToTheFolderTheLocationSelects)
{
    const LocationCase& c = GetParam();
    CProbeHost probe(m_dir.Path());
    if (!c.prepare.empty())
        CreateDirectoryW(m_dir.File(c.prepare).c_str(), nullptr);
    if (!c.marker.empty())
        WriteAllBytes(m_dir.File(c.prepare + L"\\" + c.marker), {'m'});
    probe.WriteConfiguration(Configuration(Replace(c.attributes, "%DIR%", Wide2Utf8(m_dir.Path()))));
    ASSERT_EQ(probe.Run(L"create release"), 0) << probe.Output();
    std::vector<std::wstring> files = FindFiles(m_dir.Path(), L"*.log");
    ASSERT_EQ(files.size(), 1u) << probe.Output();
    std::wstring expectedPrefix = c.folder.empty() ? L"ZelXsq-" : c.folder + L"\\ZelXsq-";
    EXPECT_EQ(files[0].substr(0, expectedPrefix.size()), expectedPrefix) << Wide2Utf8(files[0]);
    // Log name, a hyphen, "YYYY-MM-DD [hh-mm-ss]" and ".log".
    std::wstring name = files[0].substr(expectedPrefix.size());
    int y, mo, d, h, mi, s;
    wchar_t tail[8] = {};
    EXPECT_EQ(swscanf(name.c_str(), L"%4d-%2d-%2d [%2d-%2d-%2d]%7ls", &y, &mo, &d, &h, &mi, &s, tail), 7)
        << Wide2Utf8(name);
    EXPECT_STREQ(tail, L".log");
    EXPECT_EQ(name.size(), wcslen(L"2008-03-14 [09-05-07].log"));
}

INSTANTIATE_TEST_SUITE_P(Locations, LogPluginLocation,
    ::testing::Values(LocationCase{"Absent", "", L"", L"", L""},
        LocationCase{"Empty", "location=\"\"", L"", L"", L""},
        LocationCase{"Current", "location=\"current\"", L"", L"", L""},
        LocationCase{"DotFolderIsCreated", "location=\".\\Logs\"", L"Logs", L"", L""},
        LocationCase{"DotFolderWithParentsIsCreated", "location=\".\\A\\B\"", L"A\\B", L"", L""},
        LocationCase{"DotFolderThatExists", "location=\".\\Logs\\\"", L"Logs", L"Logs", L""},
        LocationCase{"DotDotResolved", "location=\".\\A\\..\\C\"", L"C", L"", L""},
        LocationCase{"ExistingFolder", "location=\"%DIR%\\Out\"", L"Out", L"Out", L""},
        LocationCase{"ExistingFile", "location=\"%DIR%\\Out\\marker.txt\"", L"Out", L"Out", L"marker.txt"},
        LocationCase{"MissingFolderIsNotCreated", "location=\"%DIR%\\NoSuchFolder\"", L"", L"", L""},
        LocationCase{"CurrentDirectoryIsNotMeant", "location=\"Logs\"", L"", L"Logs", L""}),
    CaseName());

// The plug-in's records in its log file.
class LogPluginOutput : public TempDirTest {
protected:
    LogPluginOutput() : m_probe(m_dir.Path()) {}

    // The one log file the plug-in wrote beside the probe, as lines.
    std::vector<std::string> LogLines()
    {
        std::vector<std::wstring> files = FindFiles(m_dir.Path(), L"ZelXsq-*.log");
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::vector<std::string>() : ReadLines(m_dir.File(files[0]));
    }

    CProbeHost m_probe;
};

const char kFileOnly[] =
    "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::File::COutputLogSystemFactory\"/></LOG>";
const char kFileTracingPlugin[] =
    "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::File::COutputLogSystemFactory\"/>"
    "<FILTERLIST><FILTER subject=\"CTvxPcXsq\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST></LOG>";

// The text after the thread and time prefix.
std::string TextOf(const std::string& line)
{
    return line.size() > 36 ? line.substr(36) : std::string();
}

TEST_F(LogPluginOutput, ErrorRecordsReachTheLogFileEvenWithoutFilters)
{
    m_probe.WriteConfiguration(kFileOnly);
    ASSERT_EQ(m_probe.Run(L"create formatinfo-null formatinfo release"), 0) << m_probe.Output();
    EXPECT_TRUE(m_probe.Printed("formatinfo-null 0x80004003")) << m_probe.Output();
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u) << "one error record, no trace lines";
    EXPECT_EQ(lines[0][0], '[');
    EXPECT_EQ(lines[0][9], ']');
    EXPECT_EQ(TextOf(lines[0]), Ansi(L"\x2502 pCount is NULL."));
}

TEST_F(LogPluginOutput, FilterForThePluginTracesItsOperationsAroundTheirRecords)
{
    m_probe.WriteConfiguration(kFileTracingPlugin);
    ASSERT_EQ(m_probe.Run(L"create formatinfo-null release"), 0) << m_probe.Output();
    std::vector<std::string> texts;
    for (const std::string& line : LogLines())
        texts.push_back(TextOf(line));
    std::vector<std::string> expected = {
        Ansi(L"\x250C CTvxPcXsq::GetFormatInfo()"),
        Ansi(L"\x2502 pCount is NULL."),
        Ansi(L"\x2514 CTvxPcXsq::GetFormatInfo() : return 0x80004003 [-2147467261]"),
    };
    // Construction and release are traced too; the call sits between them.
    auto at = std::search(texts.begin(), texts.end(), expected.begin(), expected.end());
    EXPECT_NE(at, texts.end()) << m_probe.Output();
    EXPECT_NE(std::find(texts.begin(), texts.end(), Ansi(L"\x250C CTvxPcXsq::CTvxPcXsq()")), texts.end());
}

TEST_F(LogPluginOutput, MissingConfigurationWritesNoLogFileAnywhere)
{
    ASSERT_EQ(m_probe.Run(L"create formatinfo-null formatinfo release unload"), 0) << m_probe.Output();
    EXPECT_TRUE(FindFiles(m_dir.Path(), L"*.log").empty());
}

TEST_F(LogPluginOutput, ConfigurationIsReadBesideTheHostNotBesideTheModule)
{
    // A copy of the plug-in in a folder of its own, loaded by path.
    const std::wstring module = m_dir.File(L"module");
    CreateDirectoryW(module.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\ZelXsq.dll").c_str(), (module + L"\\ZelXsq.dll").c_str(), FALSE));
    const std::string config(kFileTracingPlugin);
    struct Case {
        const char* name;
        std::wstring configFolder;
        size_t logFiles;
    } cases[] = {
        {"beside the module", module, 0},
        {"beside the host", m_dir.Path(), 1},
    };
    for (const Case& c : cases) {
        WriteAllBytes(c.configFolder + L"\\ZelXsq.log.xml", std::vector<unsigned char>(config.begin(), config.end()));
        ASSERT_EQ(m_probe.Run(L"load-dll \"" + module + L"\\ZelXsq.dll\" formatinfo-null release"), 0)
            << c.name << ": " << m_probe.Output();
        EXPECT_EQ(FindFiles(m_dir.Path(), L"*.log").size(), c.logFiles) << c.name;
    }
}

class LogPluginUnload : public TempDirTest {};

TEST_F(LogPluginUnload, UnloadingThePluginClosesItsLogFile)
{
    CProbeHost probe(m_dir.Path());
    probe.WriteConfiguration(Configuration("autoflush=\"true\""));
    ASSERT_EQ(probe.Run(L"create sharing unload sharing"), 0) << probe.Output();
    std::vector<std::wstring> files = FindFiles(m_dir.Path(), L"*.log");
    ASSERT_EQ(files.size(), 1u);
    const std::string name = Wide2Utf8(files[0]);
    const std::string& out = probe.Output();
    size_t locked = out.find("sharing locked " + name);
    size_t gone = out.find("unload gone");
    size_t free = out.find("sharing free " + name);
    EXPECT_NE(locked, std::string::npos) << out;
    EXPECT_NE(gone, std::string::npos) << out;
    EXPECT_NE(free, std::string::npos) << out;
    EXPECT_TRUE(locked < gone && gone < free) << out;
    // Everything written before the unload is in the file, whole.
    std::vector<std::string> lines = ReadLines(m_dir.File(files[0]));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().substr(36), Ansi(L"\x250C CTvxPcXsq::CTvxPcXsq()"));
}

TEST_F(LogPluginUnload, SecondLoadInTheSameSecondChoosesANumberedName)
{
    // Two runs may fall into one second or not; repeat until they do once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        CTestDir dir;
        CProbeHost twin(dir.Path());
        twin.WriteConfiguration(Configuration(""));
        // One process holds the file while the second loads the plug-in.
        ASSERT_EQ(twin.Run(L"create release unload create release"), 0) << twin.Output();
        std::vector<std::wstring> files = FindFiles(dir.Path(), L"*.log");
        if (files.size() == 2) {
            std::sort(files.begin(), files.end());
            const std::wstring& first = files[0].size() < files[1].size() ? files[0] : files[1];
            const std::wstring& second = files[0].size() < files[1].size() ? files[1] : files[0];
            if (second.size() == first.size() + 4) {
                EXPECT_EQ(second, first.substr(0, first.size() - 4) + L"[01].log");
                return;
            }
        }
    }
    GTEST_SKIP() << "the two loads never fell into the same second";
}

class LogPluginConfiguration : public TempDirTest {};

// Running out of memory while the configuration is read is no unusable file:
// the entry that met it goes on without a log, the next entry reads the file
// again, and its output is in force from then on. The test build's
// allocations fail from the first on, one more allowed each round, until the
// start-up meets no failure.
TEST_F(LogPluginConfiguration, ReadWithoutMemoryIsReadAgainAtTheNextEntry)
{
    const std::wstring fault = BinDir() + L"\\ZelXsqFault.dll";
    if (!FileExists(fault))
        GTEST_SKIP() << "the test build ZelXsqFault.dll is not built";
    for (long allowed = 0; allowed < 400; ++allowed) {
        const std::wstring folder = m_dir.File(L"run" + std::to_wstring(allowed));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        CProbeHost probe(folder);
        probe.WriteConfiguration(Configuration("location=\"current\""));
        const std::wstring dll = L"\"" + fault + L"\"";
        probe.Run(L"fail-allocations " + dll + L" " + std::to_wstring(allowed) + L" load-dll " + dll +
            L" fail-allocations " + dll + L" -1 load-dll " + dll + L" formatinfo-null release");
        const size_t at = probe.Output().rfind("fail-allocations armed failed ");
        ASSERT_NE(at, std::string::npos) << probe.Output();
        const long failed = std::strtol(probe.Output().c_str() + at + strlen("fail-allocations armed failed "), nullptr, 10);
        EXPECT_TRUE(probe.Printed("formatinfo-null 0x80004003")) << "allowed " << allowed << "\n"
                                                                 << probe.Output();
        const std::vector<std::wstring> files = FindFiles(folder, L"ZelXsq-*.log");
        ASSERT_EQ(files.size(), 1u) << "no log file after " << allowed << " allocations\n"
                                    << probe.Output();
        std::string text;
        for (const std::string& line : ReadLines(folder + L"\\" + files[0]))
            text += line + "\n";
        EXPECT_NE(text.find("pCount is NULL."), std::string::npos) << "allowed " << allowed << "\n"
                                                                   << text;
        if (failed == 0)
            return;
    }
    ADD_FAILURE() << "the start-up still allocates after 400 allocations";
}

} // namespace
