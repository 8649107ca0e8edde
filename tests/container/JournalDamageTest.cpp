// A journal that does not match its file exactly is not ours to act on: it
// is ignored and the file is left as it is, whatever the open.
#include "ContainerTest.h"
#include "Crc32.h"
#include "WriteCutter.h"
#include "WriteJournal.h"
#include <functional>

namespace {

const size_t kRecord = CWriteJournal::kRecordSize;
const size_t kSlotHeader = CWriteJournal::kSlotHeaderSize;

void Put32(Bytes& b, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Both checksums of the record at the end of `b`, as a writer would set them.
void Reseal(Bytes& b)
{
    const size_t at = b.size() - kRecord;
    Put32(b, at + 36, Crc32(0, b.data() + at, 36));
    Put32(b, at + 1088, Crc32(0, b.data() + at, 1088));
}

// The checksum of the slot header at `slot`, which starts from the record's.
void ResealSlot(Bytes& b, size_t slot)
{
    const unsigned char* recordCrc = b.data() + b.size() - kRecord + 1088;
    Put32(b, slot + 24, Crc32(Crc32(0, recordCrc, 4), b.data() + slot, 24));
}

// Writes a new title over the file, killed at write call `call`.
void CutWrite(const std::wstring& path, unsigned long call, CWriteCutter::Cut cut)
{
    CWriteCutter cutter;
    cutter.KillAtWrite(call, cut);
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(path, false));
    TagProperties values;
    values.m_strTitle = L"New title";
    values.m_ulTitleCharCode = kCharCodeUtf16;
    ASSERT_EQ(E_FAIL, file.PutProperties(&values));
}

class JournalDamage : public ContainerTest {
protected:
    // A 200,000-byte growth cut off after two chunks went through their
    // slots to their destinations: both slots hold whole chunks.
    void SetUp() override
    {
        CXsqBuilder builder;
        builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(100).PayloadPattern(200000, 9);
        m_path = MakeFile(L"damaged.xsq", builder.Build());
        m_newSize = builder.Build().size() + 924;
        // Record, three of zeros, then two chunks of slot data, header and destination.
        CutWrite(m_path, 1 + 3 + 2 * 3 + 1, CWriteCutter::kNothingWritten);
        m_pending = ReadAllBytes(m_path);
        ASSERT_EQ(CWriteJournal::kPending, Find(m_path));
        m_records.Clear();
    }

    static CWriteJournal::State Find(const std::wstring& path)
    {
        CWriteJournal journal;
        CFileHandle handle(OpenHandle(path, false));
        return journal.Find(handle.Get());
    }

    size_t SlotAt(unsigned int position) const
    {
        return m_newSize + position * (kSlotHeader + 0x10000);
    }

    std::wstring m_path;
    size_t m_newSize = 0;
    Bytes m_pending;
};

struct Damage {
    const char* name;
    std::function<void(Bytes&, size_t slot0)> apply;
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

const Damage kDamages[] = {
    // The record's last sectors never reached the disk.
    {"TornRecord", [](Bytes& b, size_t) { std::fill(b.end() - kRecord / 2, b.end(), 0); }},
    {"BadRecordChecksum", [](Bytes& b, size_t) { b[b.size() - kRecord + 64 + 20] ^= 0x01; }},
    // Sizes that do not add up, with checksums that do.
    {"WrongNewSize", [](Bytes& b, size_t) { b[b.size() - kRecord + 24] += 1; Reseal(b); }},
    {"OldSizePastTheEnd", [](Bytes& b, size_t) { Put32(b, b.size() - kRecord + 16, static_cast<unsigned long>(b.size() + 10)); Reseal(b); }},
    {"WrongTagSize", [](Bytes& b, size_t) { Put32(b, b.size() - kRecord + 12, 1024); Reseal(b); }},
    // A whole slot whose destination lies past the end of the file.
    {"SlotOffsetPastTheEnd",
        [](Bytes& b, size_t slot) {
            Put32(b, slot + 8, static_cast<unsigned long>(b.size() + 4096));
            ResealSlot(b, slot);
        }},
    // A whole slot that claims to hold a chunk the schedule puts elsewhere.
    {"SlotWithAnotherChunksIndex",
        [](Bytes& b, size_t slot) {
            Put32(b, slot + 4, 2);
            ResealSlot(b, slot);
        }},
    // Another program appended to the file since.
    {"AppendedSince", [](Bytes& b, size_t) { b.insert(b.end(), 100, 'a'); }},
    {"AppendedOneByte", [](Bytes& b, size_t) { b.push_back(0); }},
    // Or cut it short: what is left of the record looks like a write cut off
    // in its first call, but the move has already begun behind it.
    {"CutShortSince", [](Bytes& b, size_t) { b.pop_back(); }},
};

class DamagedJournal : public JournalDamage, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedJournal, IsIgnoredAndTheFileLeftAlone)
{
    Bytes damaged = m_pending;
    GetParam().apply(damaged, SlotAt(0));
    WriteAllBytes(m_path, damaged);
    EXPECT_EQ(CWriteJournal::kNone, Find(m_path));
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

INSTANTIATE_TEST_SUITE_P(Damages, DamagedJournal, ::testing::ValuesIn(kDamages),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A record cut off in the first write call is cut back only while the start
// of the file is still the one the record describes.
TEST_F(JournalDamage, UnstartedWriteIsCutBackOnlyWhileTheFileHeadIsUnchanged)
{
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(1024).PayloadPattern(3000, 4);
    const Bytes before = builder.Build();
    WriteAllBytes(m_path, before);
    CutWrite(m_path, 1, CWriteCutter::kHalfWritten);
    const Bytes unstarted = ReadAllBytes(m_path);
    ASSERT_EQ(before.size() + kRecord / 2, unstarted.size());
    ASSERT_EQ(CWriteJournal::kUnstarted, Find(m_path));

    Bytes changed = unstarted;
    changed[22] ^= 0x20; // a letter of the old title
    WriteAllBytes(m_path, changed);
    EXPECT_EQ(CWriteJournal::kNone, Find(m_path));
    {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(m_path, false));
    }
    EXPECT_TRUE(changed == ReadAllBytes(m_path));

    WriteAllBytes(m_path, unstarted);
    m_records.Clear();
    {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(m_path, false));
    }
    EXPECT_TRUE(before == ReadAllBytes(m_path));
    EXPECT_EQ(std::vector<std::wstring>{L"An interrupted write had not begun; the file was put back as it was. [" + m_path + L"]"},
        m_records.Records());
}

// A journal left alone as not its file's (a byte of the tag's padding was
// changed, or taken out, since) is data of the file from then on. A later
// write whose tag is the journal's old first bytes, or its new tag, and
// which leaves the journal where its sizes point (in place, or by moving the
// data back by the byte taken out) would make the file byte for byte that
// cut-off write again, and the next open would finish it over the later
// one: such a write is refused and changes nothing; any other tag is
// written and stays. Found by the fuzz driver.
TEST_F(JournalDamage, JournalLeftAloneCannotPassForTheFilesOwnAfterTheNextWrite)
{
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(1024).PayloadPattern(3000, 4);
    const Bytes before = builder.Build();
    auto write = [](const std::wstring& path, const wchar_t* title, unsigned long charCode) {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(path, false));
        TagProperties values;
        values.m_strTitle = title;
        values.m_ulTitleCharCode = charCode;
        return file.PutProperties(&values);
    };
    // The writer makes the old tag again from its own title: the case needs it.
    const std::wstring copy = MakeFile(L"copy.xsq", before);
    ASSERT_EQ(S_OK, write(copy, L"Old title", kCharCodeAnsi));
    ASSERT_TRUE(before == ReadAllBytes(copy)) << "the writer does not make the old tag again";

    // Cut off with its record claimed, before the tag went out.
    WriteAllBytes(m_path, before);
    CutWrite(m_path, 2, CWriteCutter::kNothingWritten);
    ASSERT_EQ(CWriteJournal::kPending, Find(m_path));
    const Bytes pending = ReadAllBytes(m_path);
    ASSERT_EQ(before.size() + kRecord, pending.size());
    Bytes changed = pending, shortened = pending;
    changed[1000] = 0x55;
    shortened.erase(shortened.begin() + 1000);
    shortened[9] -= 1; // the declared size, 0x0776 before

    const struct {
        const char* what;
        const Bytes& carrying;
        const wchar_t* title;
        unsigned long charCode;
        bool bRefused;
    } cases[] = {
        {"in place, the journal's old first bytes", changed, L"Old title", kCharCodeAnsi, true},
        {"in place, the journal's new tag", changed, L"New title", kCharCodeUtf16, true},
        {"in place, another tag", changed, L"Third title", kCharCodeUtf16, false},
        {"moved back, the journal's old first bytes", shortened, L"Old title", kCharCodeAnsi, true},
        {"moved back, another tag", shortened, L"Third title", kCharCodeUtf16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAllBytes(m_path, c.carrying);
        ASSERT_EQ(CWriteJournal::kNone, Find(m_path));
        m_records.Clear();
        EXPECT_EQ(c.bRefused ? E_FAIL : S_OK, write(m_path, c.title, c.charCode));
        const Bytes written = ReadAllBytes(m_path);
        if (c.bRefused) {
            EXPECT_TRUE(written == c.carrying) << "a refused write changed the file";
            EXPECT_TRUE(m_records.HasRecord(L"The file ends with the journal of an earlier write that is not its own; after "
                                            L"this write that journal would pass for the file's and undo it, so the file "
                                            L"is not written. [" +
                m_path + L"]"))
                << DescribeRecords(m_records);
        }
        EXPECT_EQ(CWriteJournal::kNone, Find(m_path));
        {
            CXsqFile file;
            EXPECT_EQ(S_OK, file.Open(m_path, false));
        }
        EXPECT_TRUE(written == ReadAllBytes(m_path)) << "the open after the write changed the file";
    }
}

} // namespace
