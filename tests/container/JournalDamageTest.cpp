// A journal that does not match its file exactly is not ours to act on: it
// is ignored and the file is left as it is, whatever the open. The journals
// are built from the documented layouts (tests/common/DocumentedJournal), in
// both: a growth of 200,000 bytes cut off after two chunks went through
// their slots to their destinations.
#include "ContainerTest.h"
#include "DocumentedJournal.h"
#include "WriteCutter.h"
#include "WriteJournal.h"
#include <functional>

namespace {

namespace DJ = DocumentedJournal;

const size_t kRecord = CWriteJournal::kRecordSize;

void Put32(Bytes& b, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Writes a new title over the file, killed at write call `call`.
void CutWrite(const std::wstring& path, unsigned long call, CWriteCutter::Cut cut)
{
    CWriteCutter cutter;
    cutter.KillAtWrite(call, cut);
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(path, false));
    TagProperties values;
    values.Text(zelProp_title).m_strText = L"New title";
    values.Text(zelProp_title).m_ulCharCode = kCharCodeUtf16;
    ASSERT_EQ(E_FAIL, file.PutProperties(&values));
}

DJ::Write GrowthOfTwoHundredThousand(unsigned version)
{
    DJ::Write w;
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(100).PayloadPattern(200000, 9);
    w.oldFile = builder.Build();
    w.oldTagSize = 100;
    w.newTag = CXsqBuilder().AddFrame(CXsqBuilder::Utf16Frame("TIT2", u"New title")).PadTagTo(1024).Tag();
    w.version = version;
    return w;
}

struct Damage {
    const char* name;
    unsigned versions; // bit 1: the previous layout, bit 2: the current one
    std::function<void(Bytes&, const DJ::Write&)> apply;
};

struct DamageParam {
    const Damage* damage;
    unsigned version;
};

void PrintTo(const DamageParam& p, std::ostream* os)
{
    *os << p.damage->name << " version " << p.version;
}

size_t RecordAt(const Bytes& b)
{
    return b.size() - kRecord;
}

const Damage kDamages[] = {
    // The record's last sectors never reached the disk.
    {"TornRecord", 3, [](Bytes& b, const DJ::Write&) { std::fill(b.end() - kRecord / 2, b.end(), 0); }},
    {"BadRecordChecksum", 3, [](Bytes& b, const DJ::Write&) { b[RecordAt(b) + 64 + 20] ^= 0x01; }},
    // Sizes that do not add up, with checksums that do.
    {"WrongNewSize", 3, [](Bytes& b, const DJ::Write& w) { b[RecordAt(b) + 24] += 1; DJ::ResealRecord(b, w.version); }},
    {"OldSizePastTheEnd", 3,
        [](Bytes& b, const DJ::Write& w) {
            Put32(b, RecordAt(b) + 16, static_cast<unsigned long>(b.size() + 10));
            DJ::ResealRecord(b, w.version);
        }},
    {"WrongTagSize", 3, [](Bytes& b, const DJ::Write& w) { Put32(b, RecordAt(b) + 12, 1024); DJ::ResealRecord(b, w.version); }},
    // A chunk length that is not a whole number of 64 KiB.
    {"ChunkLengthOffTheSchedule", 2,
        [](Bytes& b, const DJ::Write& w) {
            Put32(b, RecordAt(b) + 36, 0x18000);
            DJ::ResealRecord(b, w.version);
        }},
    // A whole slot whose destination lies past the end of the file.
    {"SlotDestinationPastTheEnd", 3,
        [](Bytes& b, const DJ::Write& w) {
            const size_t slot = DJ::SlotOffset(w, 1);
            Put32(b, slot + 8, static_cast<unsigned long>(b.size() + 4096));
            DJ::ResealSlot(b, slot, w.version);
        }},
    // A whole slot that claims to hold a chunk the schedule puts elsewhere.
    {"SlotWithAnotherChunksIndex", 3,
        [](Bytes& b, const DJ::Write& w) {
            const size_t slot = DJ::SlotOffset(w, 1);
            Put32(b, slot + 4, 3);
            DJ::ResealSlot(b, slot, w.version);
        }},
    // The newest slot's header is damaged: the chunk it held, already at its
    // destination, cannot be told from the one before.
    {"NewestSlotHeaderBitFlipped", 3, [](Bytes& b, const DJ::Write& w) { b[DJ::SlotOffset(w, 1) + 16] ^= 0x04; }},
    // Another program appended to the file since.
    {"AppendedSince", 3, [](Bytes& b, const DJ::Write&) { b.insert(b.end(), 100, 'a'); }},
    {"AppendedOneByte", 3, [](Bytes& b, const DJ::Write&) { b.push_back(0); }},
    // Or cut it short: what is left of the record looks like a write cut off
    // in its first call, but the move has already begun behind it.
    {"CutShortSince", 3, [](Bytes& b, const DJ::Write&) { b.pop_back(); }},
};

std::vector<DamageParam> AllDamages()
{
    std::vector<DamageParam> params;
    for (const Damage& d : kDamages)
        for (unsigned version : {1u, 2u})
            if (d.versions & version)
                params.push_back({&d, version});
    return params;
}

class DamagedJournal : public ContainerTest, public ::testing::WithParamInterface<DamageParam> {
protected:
    void SetUp() override
    {
        m_write = GrowthOfTwoHundredThousand(GetParam().version);
        m_pending = DJ::Pending(m_write, {2, false, false});
        m_path = MakeFile(L"damaged.xsq", m_pending);
    }

    DJ::Write m_write;
    Bytes m_pending;
    std::wstring m_path;
};

TEST_P(DamagedJournal, IsIgnoredAndTheFileLeftAlone)
{
    Bytes damaged = m_pending;
    GetParam().damage->apply(damaged, m_write);
    WriteAllBytes(m_path, damaged);
    EXPECT_EQ(CWriteJournal::kNone, JournalStateOf(m_path));
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        CXsqFile file;
        if (SUCCEEDED(file.Open(m_path, readOnly))) {
            EXPECT_FALSE(file.IsReadThrough());
            TagProperties tag;
            AudioHeader audio;
            SecureAudioHeader secure;
            file.GetFileInfo(&tag, &audio, &secure);
        }
        file.Close();
        EXPECT_TRUE(damaged == ReadAllBytes(m_path)) << "the file was changed";
    }
    for (const std::wstring& record : m_records.Records())
        EXPECT_EQ(std::wstring::npos, record.find(L"interrupted write")) << Narrow(record);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedJournal, ::testing::ValuesIn(AllDamages()),
    [](const ::testing::TestParamInfo<DamageParam>& info) {
        return std::string(info.param.damage->name) + "Version" + std::to_string(info.param.version);
    });

// The current layout checks each slot's bytes: a damage inside the bytes of
// a slot never reaches the finished file. Its chunk is at its destination
// here, which the chunk's checksum tells, so the write is finished exactly.
class JournalDamage : public ContainerTest {};

// The damages are made with checksums recomputed as a writer sets them; the
// same resealing without a change leaves a journal that is still taken.
TEST_F(JournalDamage, ResealingWithoutAChangeKeepsTheJournal)
{
    for (unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        const DJ::Write write = GrowthOfTwoHundredThousand(version);
        const Bytes pending = DJ::Pending(write, {2, false, false});
        Bytes resealed = pending;
        DJ::ResealRecord(resealed, version);
        DJ::ResealSlot(resealed, DJ::SlotOffset(write, 1), version);
        EXPECT_TRUE(resealed == pending);
        EXPECT_EQ(CWriteJournal::kPending, JournalStateOf(MakeFile(L"resealed.xsq", resealed)));
    }
}

TEST_F(JournalDamage, DamagedSlotDataNeverReachesTheFinishedFile)
{
    const DJ::Write write = GrowthOfTwoHundredThousand(2);
    for (unsigned position : {0u, 1u}) {
        SCOPED_TRACE(position);
        Bytes damaged = DJ::Pending(write, {2, false, false});
        damaged[DJ::SlotOffset(write, position) + CWriteJournal::kSlotHeaderSize + 1000] ^= 0x10;
        const std::wstring path = MakeFile(L"slot.xsq", damaged);
        {
            CXsqFile file;
            EXPECT_EQ(S_OK, file.Open(path, false));
        }
        EXPECT_TRUE(DJ::Finished(write) == ReadAllBytes(path));
    }
}

// A record cut off in the first write call is cut back only while the start
// of the file is still the one the record describes.
TEST_F(JournalDamage, UnstartedWriteIsCutBackOnlyWhileTheFileHeadIsUnchanged)
{
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(1024).PayloadPattern(3000, 4);
    const Bytes before = builder.Build();
    const std::wstring path = MakeFile(L"unstarted.xsq", before);
    CutWrite(path, 1, CWriteCutter::kHalfWritten);
    const Bytes unstarted = ReadAllBytes(path);
    // The record starts the page after the file's last one.
    const size_t recordAt = (before.size() + CWriteJournal::kPageSize - 1) / CWriteJournal::kPageSize * CWriteJournal::kPageSize;
    ASSERT_EQ(recordAt + kRecord / 2, unstarted.size());
    ASSERT_EQ(CWriteJournal::kUnstarted, JournalStateOf(path));

    Bytes changed = unstarted;
    changed[22] ^= 0x20; // a letter of the old title
    WriteAllBytes(path, changed);
    EXPECT_EQ(CWriteJournal::kNone, JournalStateOf(path));
    {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(path, false));
    }
    EXPECT_TRUE(changed == ReadAllBytes(path));

    WriteAllBytes(path, unstarted);
    m_records.Clear();
    {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(path, false));
    }
    EXPECT_TRUE(before == ReadAllBytes(path));
    EXPECT_EQ(std::vector<std::wstring>{L"An interrupted write had not begun; the file was put back as it was. [" + path + L"]"},
        m_records.Records());
}

} // namespace
