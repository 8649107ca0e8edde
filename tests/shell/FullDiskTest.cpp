// Writing through the handler onto a full disk: runs on the small tmpfs that
// tests/container/full-disk.sh mounts and names in ZEL_FULL_DISK_DIR, and is
// skipped elsewhere. A write that needs room the disk does not have fails
// Commit with STG_E_MEDIUMFULL and leaves the file byte-identical; the value
// set stays held, and the same Commit works once there is room again.
#include "FullDisk.h"
#include "FullDiskFolder.h"
#include "NamedCase.h"
#include "ShellTest.h"

namespace {

const size_t kPage = 4096;

struct FullDiskCase : CNamedCase<> {
    size_t tagSize;
    size_t fileSize; // room left in its last page decides how the write fails
};

const FullDiskCase kCases[] = {
    // 300 bytes left in the last page: the growth by 924 gets a short write.
    {"ShortWrite", 100, 3 * kPage - 300},
    // The file ends on a page boundary: the first byte of growth is refused.
    {"NoRoom", 100, 3 * kPage},
};

class ShellOnFullDisk : public ShellTest {
protected:
    void SetUp() override
    {
        const std::wstring root = FullDiskDir();
        if (root.empty())
            GTEST_SKIP() << "no small file system mounted (run through full-disk.sh)";
        ShellTest::SetUp();
        ASSERT_TRUE(m_disk.Create(root + L"\\shell-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(m_counter++),
            L"song.xsq"));
    }
    std::wstring Song() const { return m_disk.File(); }

    static int m_counter;
    CFullDiskFolder m_disk;
};

int ShellOnFullDisk::m_counter = 0;

class ShellFullDisk : public ShellOnFullDisk, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(ShellFullDisk, FailedCommitLosesNothingAndTheSameCommitWorksWithRoom)
{
    const FullDiskCase& c = GetParam();
    const CXsqBuilder builder = CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(c.tagSize);
    const Bytes before = CXsqBuilder(builder).PayloadPattern(c.fileSize - c.tagSize - 96).Build();
    ASSERT_EQ(before.size(), c.fileSize);
    WriteAllBytes(Song(), before);
    {
        CShellHandler handler;
        ASSERT_EQ(S_OK, handler.Open(Song(), STGM_READWRITE | STGM_SHARE_DENY_WRITE));
        m_disk.Fill();
        ASSERT_EQ(S_OK, handler.Set("System.Title", L"New title"));
        EXPECT_EQ(STG_E_MEDIUMFULL, handler.Commit());
        EXPECT_TRUE(ReadAllBytes(Song()) == before) << "the file changed";
        // What was set is still held, and a second try fails the same way.
        EXPECT_EQ(L"New title", handler.Value("System.Title").text);
        EXPECT_EQ(STG_E_MEDIUMFULL, handler.Commit());
        EXPECT_TRUE(ReadAllBytes(Song()) == before) << "the file changed on the second try";
        {
            CShellHandler reader;
            ASSERT_EQ(S_OK, reader.Open(Song(), kRead));
            EXPECT_EQ(L"Old title", reader.Value("System.Title").text);
        }
        m_disk.Free();
        EXPECT_EQ(S_OK, handler.Commit());
    }
    ASSERT_EQ(S_OK, Open(Song(), zelOpen_readOnly));
    EXPECT_EQ(L"New title", ById(zelProp_title).text);
    const Bytes after = ReadAllBytes(Song());
    ASSERT_EQ(after.size(), before.size() - c.tagSize + 1024);
    EXPECT_TRUE(std::equal(before.begin() + c.tagSize, before.end(), after.begin() + 1024))
        << "headers and audio must follow the new tag unchanged";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellFullDisk, ::testing::ValuesIn(kCases), CaseName());

// A tag of full size takes no room: with none for its journal, it is
// rewritten in place, and the handler's own commit ends the write.
TEST_F(ShellOnFullDisk, FullSizeTagIsRewrittenWithoutRoom)
{
    const Bytes before =
        CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old")).PadTagTo(1024).PayloadPattern(5000).Build();
    WriteAllBytes(Song(), before);
    {
        CShellHandler handler;
        ASSERT_EQ(S_OK, handler.Open(Song(), kReadWrite));
        m_disk.Fill();
        ASSERT_EQ(S_OK, handler.Set("System.Title", L"New"));
        EXPECT_EQ(S_OK, handler.Commit());
    }
    const Bytes after = ReadAllBytes(Song());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 1024, before.end(), after.begin() + 1024));
    ASSERT_EQ(S_OK, Open(Song(), zelOpen_readOnly));
    EXPECT_EQ(L"New", ById(zelProp_title).text);
}

} // namespace
