#include "PowerCutCases.h"
#include "ContainerTest.h"
#include "TagValues.h"

namespace {

// Four chunks of the longest length, 4 MiB, and a short fifth.
const size_t kLongest = (16u << 20) + 5000;
// Four chunks of 384 KiB, the last a short one.
const size_t kMiddle = (960u << 10) + 300000;

} // namespace

const CPowerCutCase kPowerCutCases[7] = {
    {"GrowthOfLongestChunks", 100, kLongest, CPowerCutCase::kWrite, 4, {10, 3, 1}},
    {"GrowthOfSmallestChunks", 500, (192u << 10) + 2000, CPowerCutCase::kWrite, 2, {12, 3, 2}},
    {"GrowthOfOneShortChunk", 300, 3000, CPowerCutCase::kWrite, 1, {12, 3, 3}},
    {"RewriteInPlace", 1024, 200000, CPowerCutCase::kWrite, 1, {12, 3, 4}},
    {"TagOnlyFile", 60, 0, CPowerCutCase::kWrite, 1, {12, 3, 5}},
    {"RepairInTheMove", 100, kMiddle, CPowerCutCase::kRepairInTheMove, 2, {10, 3, 6}},
    {"RepairBeforeTheMove", 100, kMiddle, CPowerCutCase::kRepairBeforeTheMove, 2, {10, 3, 7}},
};

void CPowerCutRun::Prepare(const CPowerCutCase& c, const CTestDir& dir, CWriteCutter& cutter)
{
    m_case = c;
    m_path = dir.File(L"power.xsq");
    m_old = TitledFile("Old title", c.ulTagTotal, c.ulPayload, 5);
    WriteAllBytes(m_path, m_old);

    const TagProperties values = Props(L"New title", kCharCodeUtf16, L"Artist", kCharCodeAnsi, L"", kCharCodeNone);
    cutter.Record();
    {
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(m_path, false));
        ASSERT_EQ(S_OK, file.PutProperties(&values));
    }
    cutter.Off();
    const std::vector<CRecordedChange> write = cutter.Recorded();
    m_new = ReadAllBytes(m_path);
    ASSERT_NE(m_old, m_new);
    if (c.run == CPowerCutCase::kWrite) {
        m_start = m_old;
        m_changes = write;
        return;
    }

    // The growth cut off: everything up to a flush on disk (the first, or
    // one in the middle of the move), then the next write cut off halfway;
    // in the move, with the slot written after it whole, so that the open
    // finds two chunks to write again, one of them over a torn destination.
    size_t flushes = 0;
    for (const CRecordedChange& change : write)
        flushes += change.kind == CRecordedChange::kFlush;
    const size_t wanted = c.run == CPowerCutCase::kRepairBeforeTheMove ? 1 : flushes / 2;
    m_start = m_old;
    size_t i = 0;
    for (size_t seen = 0; i < write.size() && seen < wanted; ++i) {
        seen += write[i].kind == CRecordedChange::kFlush;
        ApplyChange(m_start, write[i]);
    }
    while (i < write.size() && write[i].kind != CRecordedChange::kWrite)
        ++i;
    ASSERT_LT(i, write.size());
    ApplyChange(m_start, write[i], write[i].data.size() / 2);
    if (c.run == CPowerCutCase::kRepairInTheMove) {
        ASSERT_LT(i + 1, write.size());
        ASSERT_EQ(CRecordedChange::kWrite, write[i + 1].kind);
        ApplyChange(m_start, write[i + 1]);
    }
    WriteAllBytes(m_path, m_start);
    cutter.Record();
    {
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(m_path, false));
    }
    cutter.Off();
    m_changes = cutter.Recorded();
    ASSERT_TRUE(ReadAllBytes(m_path) == m_new) << "the repair did not finish the write";
}

size_t CPowerCutRun::EpochCount() const
{
    return CPowerCuts(m_start, m_changes, m_case.options).EpochCount();
}

CPowerCutTally CPowerCutRun::Check(const std::function<bool(size_t epoch)>& wanted,
    const std::function<void(const std::string& what, const CPowerCutTally& so)>& each) const
{
    const CPowerCuts cuts(m_start, m_changes, m_case.options);
    const CPowerCutCheck check(m_path, m_old, m_new, m_case.run != CPowerCutCase::kWrite);
    CPowerCutTally tally;
    cuts.ForEachState(wanted, [&](const std::string& what, const FileBytes& file) {
        check.Check(what, file, tally);
        if (each)
            each(what, tally);
    });
    return tally;
}

std::string Describe(const CPowerCutTally& tally)
{
    std::string text;
    for (const std::string& failure : tally.failures)
        text += "  " + failure + "\n";
    return text;
}
