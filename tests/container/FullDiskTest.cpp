// Tag growth on a full file system. Runs on the small tmpfs that
// full-disk.sh mounts and names in ZEL_FULL_DISK_DIR; skipped elsewhere.
#include "FullDisk.h"
#include "FullDiskFolder.h"
#include "PowerCuts.h"
#include "RecordCapture.h"
#include "TagValues.h"
#include "TestDir.h"
#include "WriteCutter.h"
#include "WriteJournal.h"
#include "XsqBuilder.h"
#include "XsqFile.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using Bytes = CXsqBuilder::Bytes;

// What a growth without room for itself and its journal records.
std::vector<std::wstring> NoRoomRecords(const std::wstring& path)
{
    return {L"::WriteFile() failed. [0x80070070]", L"::MoveDataBlock() failed. [0x80004005]",
        L"WriteId3Tag( " + path + L" ) failed. [0x80004005]"};
}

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
    EXPECT_EQ(NoRoomRecords(File()), m_records.Records()) << DescribeRecords(m_records);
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

// A growth whose journal does not fit at its preferred size: chunks of
// 320 KiB would take about 640 KiB beyond the new size, chunks of 64 KiB
// about 132 KiB.
class SmallerJournal : public FullDisk {
protected:
    void SetUp() override
    {
        FullDisk::SetUp();
        if (IsSkipped())
            return;
        m_before = CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(100).PayloadPattern(1 << 20).Build();
        WriteAllBytes(File(), m_before);
        const BYTE tag[CWriteJournal::kTagSize] = {};
        CWriteJournal preferred(m_before.size(), 100, tag);
        m_smallest = preferred;
        while (m_smallest.Shrink()) {
        }
        ASSERT_EQ(static_cast<unsigned long>(CWriteJournal::kSmallestChunk), m_smallest.ChunkLength());
        ASSERT_LT(m_smallest.PendingSize() + 64 * 1024, preferred.PendingSize());
    }

    // The pages the smallest journal takes beyond the old file.
    ULONGLONG SmallestRoom() const
    {
        const ULONGLONG kPage = 4096;
        return (m_smallest.PendingSize() + kPage - 1) / kPage * kPage - (m_before.size() + kPage - 1) / kPage * kPage;
    }

    Bytes m_before;
    CWriteJournal m_smallest;
};

// It goes through with the smallest journal, slower but as safe: every
// state a power cut may leave of it recovers to the old or the new file.
TEST_F(SmallerJournal, GrowthTakesTheJournalThatFits)
{
    ASSERT_NO_FATAL_FAILURE(m_disk.Leave(SmallestRoom() + 4096));
    const TagProperties values = Props(L"New title", kCharCodeUtf16, L"", kCharCodeNone, L"", kCharCodeNone);
    CWriteCutter cutter;
    cutter.Record();
    ASSERT_NO_FATAL_FAILURE(Put(values, S_OK));
    cutter.Off();
    EXPECT_TRUE(m_records.Records().empty()) << DescribeRecords(m_records);
    const Bytes after = ReadAllBytes(File());
    ASSERT_EQ(m_before.size() + 924, after.size());
    EXPECT_TRUE(std::equal(m_before.begin() + 100, m_before.end(), after.begin() + 1024));

    // The journal that went through is the smallest one.
    ULONGLONG ullLastRecord = 0;
    for (const CRecordedChange& change : cutter.Recorded()) {
        if (change.kind == CRecordedChange::kWrite && change.data.size() == CWriteJournal::kRecordSize)
            ullLastRecord = change.ullAt;
    }
    EXPECT_EQ(m_smallest.PendingSize(), ullLastRecord + CWriteJournal::kRecordSize);

    // Recovered where there is room, as on any disk once it is freed.
    CTestDir elsewhere;
    const CPowerCutCheck check(elsewhere.File(L"state.xsq"), m_before, after, false);
    CPowerCutTally tally;
    CPowerCuts(m_before, cutter.Recorded(), CPowerCuts::Options())
        .ForEachState([](size_t) { return true; }, [&](const std::string& what, const FileBytes& state) {
            check.Check(what, state, tally);
        });
    std::printf("a growth on a nearly full disk: %s\n", tally.Line().c_str());
    EXPECT_EQ(0u, tally.damaged) << tally.Line() << "\n" << (tally.failures.empty() ? "" : tally.failures[0]);
}

// Without room even for the smallest journal it fails as before: the file
// byte-identical and the disk-full failure.
TEST_F(SmallerJournal, GrowthWithoutRoomForTheSmallestFails)
{
    ASSERT_NO_FATAL_FAILURE(m_disk.Leave(SmallestRoom() - 8192));
    const TagProperties values = Props(L"New title", kCharCodeUtf16, L"", kCharCodeNone, L"", kCharCodeNone);
    ASSERT_NO_FATAL_FAILURE(Put(values, E_FAIL));
    EXPECT_EQ(NoRoomRecords(File()), m_records.Records()) << DescribeRecords(m_records);
    EXPECT_TRUE(m_before == ReadAllBytes(File())) << "the file changed";
}

} // namespace
