// Tag growth on a full file system. Runs on the small tmpfs that
// full-disk.sh mounts and names in ZEL_FULL_DISK_DIR; skipped elsewhere.
#include "FullDisk.h"
#include "FullDiskFolder.h"
#include "RecordCapture.h"
#include "TagValues.h"
#include "TestDir.h"
#include "XsqBuilder.h"
#include "XsqFile.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using Bytes = CXsqBuilder::Bytes;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring root = FullDiskDir();
        if (root.empty())
            GTEST_SKIP() << "no small file system mounted (run through full-disk.sh)";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(m_disk.Create(root + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::wstring(name.begin(), name.end()), L"track.xsq"));
    }

    std::wstring File() const { return m_disk.File(); }
    // Puts the values through a CXsqFile of its own, closed again before the
    // test looks at the records and the bytes.
    void Put(const TagProperties& values, HRESULT expected)
    {
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(File(), false));
        EXPECT_EQ(expected, file.PutProperties(&values)) << DescribeRecords(m_records);
    }

    CFullDiskFolder m_disk;
    CRecordCapture m_records;
};

TEST_F(FullDisk, GrowingTagFailsAndLeavesTheFileByteIdentical)
{
    // The growth by 924 bytes needs a page the full disk does not have.
    const Bytes before = CXsqBuilder()
                             .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title"))
                             .PadTagTo(100)
                             .PayloadPattern(3 * 4096 - 300 - 196)
                             .Build();
    ASSERT_EQ(3u * 4096 - 300, before.size());
    WriteAllBytes(File(), before);
    m_disk.Fill();

    const TagProperties values = Props(L"New title", kCharCodeUtf16, L"", kCharCodeNone, L"", kCharCodeNone);
    ASSERT_NO_FATAL_FAILURE(Put(values, E_FAIL));
    const std::vector<std::wstring> expected = {L"::WriteFile() failed. [0x80070070]",
        L"::MoveDataBlock() failed. [0x80004005]", L"WriteId3Tag( " + File() + L" ) failed. [0x80004005]"};
    EXPECT_EQ(expected, m_records.Records()) << DescribeRecords(m_records);
    EXPECT_TRUE(before == ReadAllBytes(File())) << "the file changed";

    // With space again the same write goes through and keeps the data.
    m_disk.Free();
    ASSERT_NO_FATAL_FAILURE(Put(values, S_OK));
    const Bytes after = ReadAllBytes(File());
    ASSERT_EQ(before.size() + 924, after.size());
    EXPECT_TRUE(std::equal(before.begin() + 100, before.end(), after.begin() + 1024));
}

// A rewrite's journal needs room behind the file; with none at all (the file
// ends on a page boundary) the tag is rewritten in place, as it always could.
TEST_F(FullDisk, RewritingAFullSizeTagNeedsNoSpace)
{
    const Bytes before =
        CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old")).PadTagTo(1024).PayloadPattern(2 * 4096 - 1120).Build();
    ASSERT_EQ(2u * 4096, before.size());
    WriteAllBytes(File(), before);
    m_disk.Fill();
    ASSERT_NO_FATAL_FAILURE(Put(Props(L"", kCharCodeNone, L"", kCharCodeNone, L"Album", kCharCodeAnsi), S_OK));
    EXPECT_EQ(std::vector<std::wstring>{L"No room for the journal of this write; the tag is rewritten in place. [" + File() + L"]"},
        m_records.Records());
    const Bytes after = ReadAllBytes(File());
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(std::equal(before.begin() + 1024, before.end(), after.begin() + 1024));
}

} // namespace
