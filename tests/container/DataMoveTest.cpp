// The move of a block within the file, in chunks, towards either end.
#include "ContainerTest.h"
#include "NamedCase.h"
#include <algorithm>
#include <cstring>

namespace {

// One move: the block that starts at source goes to source + distance. A positive distance leads
// towards the end of the file, a negative one towards its start.
struct MoveCase : CNamedCase<> {
    size_t fileSize;
    ULONGLONG source;
    ULONGLONG length;
    LONGLONG distance;
};

// Chunks are 64 KiB: a block of 200,000 bytes goes as 65536 x 3 + 3392.
const MoveCase kMoveCases[] = {
    {"TowardsEndBy924", 200100, 100, 200000, 924},
    {"TowardsEndByOne", 200100, 100, 200000, 1},
    {"TowardsEndByOneChunk", 200100, 100, 200000, 65536},
    {"TowardsEndByMoreThanAChunk", 200100, 100, 200000, 65537},
    {"BlockInsideTheFileTowardsEnd", 300000, 100, 200000, 924},
    {"BlockEndingJustShortOfTheNewEnd", 200500, 100, 200000, 924},
    {"ExactlyOneChunk", 70000, 10, 65536, 3000},
    {"TowardsStartBy924", 201024, 1024, 200000, -924},
    {"TowardsStartByOne", 201024, 1024, 200000, -1},
    {"TowardsStartByMoreThanAChunk", 300000, 70000, 200000, -65537},
};

class BlockMoving : public ContainerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(BlockMoving, CopiesTheBlockAndNothingElse)
{
    const MoveCase& c = GetParam();
    const Bytes before = CXsqBuilder::PatternBytes(c.fileSize, 7);
    const std::wstring path = MakeFile(L"move.bin", before);
    Bytes expected = before;
    // The sum is made in signed arithmetic so that a negative distance works: 1024 - 924 gives
    // 100.
    const size_t to = static_cast<size_t>(static_cast<LONGLONG>(c.source) + c.distance);
    // The file grows when the moved block ends beyond the old end: TowardsEndBy924 ends at 1024 +
    // 200000 = 201024, up from 200100. A move towards the start keeps the old size, as the bytes
    // left behind the block are not cut off.
    expected.resize(std::max(expected.size(), to + static_cast<size_t>(c.length)), 0);
    // Copied out of the untouched original, so the overlap of old and new place cannot spoil the
    // expected bytes.
    std::memmove(expected.data() + to, before.data() + c.source, static_cast<size_t>(c.length));
    {
        CFileHandle handle(OpenHandle(path, true));
        ASSERT_TRUE(handle.IsValid());
        CXsqFile file;
        ASSERT_EQ(S_OK, file.MoveDataBlock(handle.Get(), c.source, c.length, c.distance)) << DescribeRecords(m_records);
    }
    const Bytes after = ReadAllBytes(path);
    ASSERT_EQ(expected.size(), after.size());
    EXPECT_TRUE(expected == after) << "moved bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Moves, BlockMoving, ::testing::ValuesIn(kMoveCases), CaseName());

TEST_F(ContainerTest, MoveOfNothingOrByNothingTouchesNothing)
{
    const Bytes before = CXsqBuilder::PatternBytes(5000, 3);
    const std::wstring path = MakeFile(L"still.bin", before);
    // A read-only handle: any write would fail.
    CFileHandle handle(OpenHandle(path, false));
    ASSERT_TRUE(handle.IsValid());
    CXsqFile file;
    // The block runs exactly to the end of the file (100 + 4900 = 5000), so only the distance of 0
    // makes this a move of nothing.
    EXPECT_EQ(S_OK, file.MoveDataBlock(handle.Get(), 100, 4900, 0));
    EXPECT_EQ(S_OK, file.MoveDataBlock(handle.Get(), 100, 0, 924));
    EXPECT_EQ(S_OK, file.MoveDataBlock(handle.Get(), 100, 0, -50));
    EXPECT_TRUE(m_records.Records().empty()) << DescribeRecords(m_records);
    handle.Reset();
    EXPECT_EQ(before, ReadAllBytes(path));
}

// The first chunk comes from the far end of the block: a block reaching 10
// bytes past the end of the file fails at the first read, before any write.
TEST_F(ContainerTest, MoveTowardsEndReadsTheLastChunkFirst)
{
    // The block should end at 100 + 200000 = 200100, which is 10 bytes more than the file has.
    const Bytes before = CXsqBuilder::PatternBytes(200090, 5);
    const std::wstring path = MakeFile(L"short.bin", before);
    {
        CFileHandle handle(OpenHandle(path, true));
        ASSERT_TRUE(handle.IsValid());
        CXsqFile file;
        EXPECT_EQ(E_FAIL, file.MoveDataBlock(handle.Get(), 100, 200000, 924));
    }
    // The last chunk starts at 200100 - 65536 = 134564, and from there the file holds 200090 -
    // 134564 = 65526 bytes. A move that began at the front of the block would read a full chunk
    // first.
    EXPECT_EQ(std::vector<std::wstring>{L"Read size was unexpected. [65526]"}, m_records.Records());
    EXPECT_EQ(before, ReadAllBytes(path));
}

} // namespace
