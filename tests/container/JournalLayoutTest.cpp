// Journals built from the documented layouts alone (tests/common/
// DocumentedJournal): the current one, and the previous one, which files
// written by the previous release may still carry. Each is found, read
// through as the file its write makes, left alone by an open that may not
// write, and finished by a read-write open into exactly that file.
#include "ContainerTest.h"
#include "DocumentedJournal.h"
#include "NamedCase.h"
#include "PowerCuts.h"
#include "WriteJournal.h"

namespace {

namespace DJ = DocumentedJournal;

struct LayoutCase : CNamedCase<> {
    unsigned version;
    size_t tagTotal;
    size_t payload; // 0: the file is all tag
    unsigned long chunkLength;
    DJ::Progress progress;
};

// 600,000 bytes: five chunks of 128 KiB, the last a short one, in the
// current layout (ten of 64 KiB on its smallest journal); ten chunks of
// 64 KiB in the previous one.
const size_t kGrowth = 600000;
const unsigned long kChunk = 0x20000;
const unsigned long kSmallest = CWriteJournal::kSmallestChunk;

const LayoutCase kLayoutCases[] = {
    {"GrowthBeforeTheMove", 2, 100, kGrowth, kChunk, {0, false, false}},
    {"GrowthWithTheFirstSlotKept", 2, 100, kGrowth, kChunk, {0, true, false}},
    {"GrowthWithAChunkMovedAndTheNextKept", 2, 100, kGrowth, kChunk, {1, true, false}},
    {"GrowthWithTwoChunksMoved", 2, 100, kGrowth, kChunk, {2, false, false}},
    {"GrowthWithTheTagWritten", 2, 100, kGrowth, kChunk, {5, false, true}},
    {"GrowthOfOneLongestChunk", 2, 100, kGrowth, CWriteJournal::kLongestChunk, {0, true, false}},
    {"GrowthOnTheSmallestJournal", 2, 300, kGrowth, kSmallest, {5, true, false}},
    {"RewriteBeforeTheTag", 2, 1024, 70000, kChunk, {0, false, false}},
    {"RewriteWithTheTagWritten", 2, 1024, 70000, kChunk, {0, false, true}},
    {"TagOnlyFile", 2, 60, 0, kChunk, {0, false, false}},
    {"PreviousLayoutGrowthBeforeTheMove", 1, 100, kGrowth, kSmallest, {0, false, false}},
    {"PreviousLayoutGrowthWithAChunkKept", 1, 100, kGrowth, kSmallest, {3, true, false}},
    {"PreviousLayoutGrowthWithTheTagWritten", 1, 100, kGrowth, kSmallest, {10, false, true}},
    {"PreviousLayoutRewrite", 1, 1024, 70000, kSmallest, {0, false, false}},
    {"PreviousLayoutTagOnlyFile", 1, 60, 0, kSmallest, {0, false, false}},
};

class DocumentedLayout : public ContainerTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override
    {
        const LayoutCase& c = GetParam();
        m_write.oldFile = TitledFile("Before", c.tagTotal, c.payload, 8);
        m_write.oldTagSize = c.tagTotal;
        m_write.newTag = CXsqBuilder().AddFrame(CXsqBuilder::Utf16Frame("TIT2", u"Finished")).PadTagTo(1024).Tag();
        m_write.version = c.version;
        m_write.chunkLength = c.chunkLength;
        m_pending = DJ::Pending(m_write, c.progress);
        m_finished = DJ::Finished(m_write);
        m_path = MakeFile(L"documented.xsq", m_pending);
    }

    DJ::Write m_write;
    Bytes m_pending, m_finished;
    std::wstring m_path;
};

TEST_P(DocumentedLayout, IsTakenReadThroughAndFinishedExactly)
{
    {
        CWriteJournal journal;
        CFileHandle handle(OpenHandle(m_path, false));
        ASSERT_EQ(CWriteJournal::kPending, journal.Find(handle.Get()));
        EXPECT_EQ(GetParam().version, journal.Version());
        EXPECT_EQ(m_pending.size(), journal.PendingSize());
    }
    EXPECT_TRUE(ReadThroughJournal(m_path) == m_finished) << "reading through the journal gives another file";

    // An open that may not write reads the finished values and leaves it.
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(m_path, true));
        EXPECT_TRUE(file.IsReadThrough());
        TagProperties tag;
        AudioHeader audio;
        SecureAudioHeader secure;
        file.GetFileInfo(&tag, &audio, &secure);
        EXPECT_EQ(L"Finished", tag.Text(zelProp_title).m_strText);
        unsigned long size = 0;
        ASSERT_EQ(S_OK, file.GetFileSize(&size));
        EXPECT_EQ(m_finished.size(), size);
    }
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(ReadAllBytes(m_path) == m_pending) << "a file marked read-only was changed";

    m_records.Clear();
    {
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(m_path, false)) << DescribeRecords(m_records);
    }
    EXPECT_EQ(std::vector<std::wstring>{L"An interrupted write was completed. [" + m_path + L"]"}, m_records.Records());
    EXPECT_TRUE(ReadAllBytes(m_path) == m_finished) << "the read-write open did not make the finished file";
}

INSTANTIATE_TEST_SUITE_P(Journals, DocumentedLayout, ::testing::ValuesIn(kLayoutCases), CaseName());

} // namespace
