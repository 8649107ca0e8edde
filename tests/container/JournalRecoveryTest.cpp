// Tag writes cut off at every one of their write calls, as a kill leaves the
// file, and what the next open makes of them: a read-write open gives the old
// or the new file byte for byte; reading without writing gives the values of
// that same file, and changes nothing.
#include "ContainerTest.h"
#include "NamedCase.h"
#include "WriteCutter.h"
#include "WriteJournal.h"
#include <functional>

namespace {

TagProperties NewValues()
{
    TagProperties values;
    values.Text(zelProp_title).m_strText = L"New title";
    values.Text(zelProp_title).m_ulCharCode = kCharCodeUtf16;
    values.Text(zelProp_artist).m_strText = L"Artist";
    values.Text(zelProp_artist).m_ulCharCode = kCharCodeAnsi;
    return values;
}

// What the container reads from a file, and how large it says it is.
struct Reading {
    HRESULT hr = E_FAIL;
    std::wstring title;
    unsigned long size = 0;
    unsigned long codec = 0;
    unsigned long contentByte = 0;
    bool operator==(const Reading& o) const
    {
        return hr == o.hr && title == o.title && size == o.size && codec == o.codec && contentByte == o.contentByte;
    }
};

std::ostream& operator<<(std::ostream& os, const Reading& r)
{
    return os << "hr " << std::hex << r.hr << std::dec << " title '" << Narrow(r.title) << "' size " << r.size;
}

struct WriteCase : CNamedCase<> {
    size_t tagTotal;
    size_t payload;
    bool tagOnly;
};

const WriteCase kWriteCases[] = {
    // Four chunks of 512 KiB, the last a shorter one.
    {"GrowthOverFourChunks", 100, (1984u << 10) + 1000, false},
    // One chunk shorter than 64 KiB: slots of that size.
    {"GrowthOfOneShortChunk", 300, 3000, false},
    // Nothing moves: the journal is the record alone.
    {"RewriteInPlace", 1024, 200000, false},
    // A file that is all tag grows without a move.
    {"TagOnlyFile", 60, 0, true},
};

class JournalRecovery : public ContainerTest {
protected:
    static CXsqBuilder Builder(const WriteCase& c)
    {
        CXsqBuilder builder;
        builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title")).PadTagTo(c.tagTotal);
        if (c.tagOnly)
            builder.TagOnly();
        else
            builder.PayloadPattern(c.payload, 3);
        return builder;
    }

    static Reading Read(const std::wstring& path, bool readOnly, CXsqFile::PendingWrite pending)
    {
        Reading r;
        CXsqFile file;
        r.hr = file.Open(path, readOnly, pending);
        if (FAILED(r.hr))
            return r;
        TagProperties tag;
        AudioHeader audio;
        SecureAudioHeader secure;
        r.hr = file.GetFileInfo(&tag, &audio, &secure);
        r.title = tag.Text(zelProp_title).m_strText;
        r.codec = audio.m_ulCodecId;
        r.contentByte = secure.m_abyContentId3[3];
        file.GetFileSize(&r.size);
        return r;
    }

    static HRESULT Write(const std::wstring& path)
    {
        CXsqFile file;
        HRESULT hr = file.Open(path, false);
        const TagProperties values = NewValues();
        return SUCCEEDED(hr) ? file.PutProperties(&values) : hr;
    }

    // The file before and after an uncut write, and the calls it makes.
    void Reference(const WriteCase& c)
    {
        m_old = Builder(c).Build();
        m_path = MakeFile(L"cut.xsq", m_old);
        m_oldReading = Read(m_path, true, CXsqFile::kReadThroughPendingWrite);
        m_cutter.Count();
        ASSERT_EQ(S_OK, Write(m_path)) << DescribeRecords(m_records);
        m_writes = m_cutter.Writes();
        m_reads = m_cutter.Reads();
        m_cutter.Off();
        m_new = ReadAllBytes(m_path);
        m_newReading = Read(m_path, true, CXsqFile::kReadThroughPendingWrite);
        ASSERT_NE(m_old, m_new);
        WriteAllBytes(m_path, m_old);
    }

    // Runs the write with the cutter armed by `arm`; answers the file left.
    Bytes CutWrite(const std::function<void()>& arm)
    {
        WriteAllBytes(m_path, m_old);
        arm();
        EXPECT_TRUE(FAILED(Write(m_path)));
        EXPECT_TRUE(m_cutter.Fired());
        m_cutter.Off();
        return ReadAllBytes(m_path);
    }

    CWriteCutter m_cutter;
    Bytes m_old, m_new;
    Reading m_oldReading, m_newReading;
    std::wstring m_path;
    unsigned long m_writes = 0;
    unsigned long m_reads = 0;
};

class EveryCut : public JournalRecovery, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(EveryCut, LeavesTheOldOrTheNewFileAndReadsAsThatOneMeanwhile)
{
    Reference(GetParam());
    ASSERT_GT(m_writes, 1u);
    for (CWriteCutter::Cut cut : {CWriteCutter::kNothingWritten, CWriteCutter::kHalfWritten}) {
        for (unsigned long call = 1; call <= m_writes; ++call) {
            SCOPED_TRACE("write call " + std::to_string(call) + (cut == CWriteCutter::kHalfWritten ? ", half written" : ""));
            const Bytes left = CutWrite([&] { m_cutter.KillAtWrite(call, cut); });

            // Reading through the journal writes nothing and reads as one of the two.
            const Reading through = Read(m_path, true, CXsqFile::kReadThroughPendingWrite);
            EXPECT_EQ(left, ReadAllBytes(m_path)) << "reading changed the file";
            ASSERT_TRUE(through == m_oldReading || through == m_newReading) << through;
            // So does a read-only open of a file marked read-only, which it may not mend.
            SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY);
            const Reading marked = Read(m_path, true, CXsqFile::kCompletePendingWrite);
            SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_EQ(through, marked);
            EXPECT_EQ(left, ReadAllBytes(m_path)) << "a read-only file was changed";

            // The read-write open mends it into the file that was read.
            const Reading mended = Read(m_path, false, CXsqFile::kCompletePendingWrite);
            const Bytes after = ReadAllBytes(m_path);
            ASSERT_TRUE(after == m_old || after == m_new) << "neither the old nor the new file";
            EXPECT_EQ(through == m_newReading ? m_new : m_old, after);
            EXPECT_EQ(through, mended);
            EXPECT_EQ(CWriteJournal::kNone, JournalStateOf(m_path));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, EveryCut, ::testing::ValuesIn(kWriteCases), CaseName());

const WriteCase kFourChunks = kWriteCases[0];

// A write that fails after its first overwrite: the caller hears the move's
// failure and that the file is finished later; the next open finishes it.
TEST_F(JournalRecovery, FailedMoveIsCompletedAtTheNextReadWriteOpen)
{
    Reference(kFourChunks);
    struct Case {
        const char* name;
        std::function<void()> arm;
        std::wstring first;
    };
    const Case cases[] = {
        {"WriteInTheMiddle", [&] { m_cutter.FailWrite(m_writes / 2); }, L"::WriteFile() failed. [0x8007001D]"},
        // The last read is the move's nearest chunk; the one before it follows the first overwrite.
        {"ReadNearTheEnd", [&] { m_cutter.FailRead(m_reads - 1); }, L"::ReadFile() failed. [0x80070017]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_records.Clear();
        const Bytes left = CutWrite(c.arm);
        EXPECT_NE(m_old, left);
        const std::vector<std::wstring> expected = {c.first, L"::MoveDataBlock() failed. [0x80004005]",
            L"The write was cut off; it is completed at the next read-write open. [" + m_path + L"]",
            L"WriteId3Tag( " + m_path + L" ) failed. [0x80004005]"};
        EXPECT_EQ(expected, m_records.Records()) << DescribeRecords(m_records);

        m_records.Clear();
        EXPECT_EQ(m_newReading, Read(m_path, false, CXsqFile::kCompletePendingWrite));
        EXPECT_EQ(std::vector<std::wstring>{L"An interrupted write was completed. [" + m_path + L"]"}, m_records.Records());
        EXPECT_TRUE(m_new == ReadAllBytes(m_path));
    }
}

// Before the first overwrite a failure cuts the file back: nothing is left to do.
TEST_F(JournalRecovery, FailureBeforeTheFirstOverwriteLeavesTheFileByteIdentical)
{
    Reference(kFourChunks);
    for (unsigned long call : {1ul, 2ul, 5ul}) {
        SCOPED_TRACE(call);
        m_records.Clear();
        EXPECT_EQ(m_old, CutWrite([&] { m_cutter.FailWrite(call); }));
        const std::vector<std::wstring> expected = {L"::WriteFile() failed. [0x8007001D]",
            L"::MoveDataBlock() failed. [0x80004005]", L"WriteId3Tag( " + m_path + L" ) failed. [0x80004005]"};
        EXPECT_EQ(expected, m_records.Records()) << DescribeRecords(m_records);
    }
}

// A read-only open may mend the file through a handle of its own, then reads it.
TEST_F(JournalRecovery, ReadOnlyOpenCompletesTheWriteWhenTheFileMayBeWritten)
{
    Reference(kFourChunks);
    CutWrite([&] { m_cutter.KillAtWrite(m_writes - 3, CWriteCutter::kHalfWritten); });
    m_records.Clear();
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(m_path, true));
    EXPECT_FALSE(file.IsReadThrough());
    EXPECT_EQ(std::vector<std::wstring>{L"An interrupted write was completed. [" + m_path + L"]"}, m_records.Records());
    EXPECT_TRUE(m_new == ReadAllBytes(m_path));
    // The handle is still a reading one.
    const TagProperties values = NewValues();
    EXPECT_EQ(E_FAIL, file.PutProperties(&values));
}

// Where it may not, it says so, reads the new values and refuses to write.
TEST_F(JournalRecovery, FileThatCannotBeMendedIsReadThroughItsJournal)
{
    Reference(kFourChunks);
    const Bytes left = CutWrite([&] { m_cutter.KillAtWrite(m_writes - 3, CWriteCutter::kNothingWritten); });
    // Another opener that reads and shares reading only keeps writers out.
    CFileHandle other(OpenHandle(m_path, false));
    m_records.Clear();
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(m_path, true));
    EXPECT_TRUE(file.IsReadThrough());
    ASSERT_EQ(1u, m_records.Records().size());
    EXPECT_EQ(0u, m_records.Records()[0].find(L"An interrupted write could not be completed; the file reads as the write leaves it. [" + m_path + L"] [0x80070020]"))
        << DescribeRecords(m_records);
    unsigned long size = 0;
    ASSERT_EQ(S_OK, file.GetFileSize(&size));
    EXPECT_EQ(m_new.size(), size);
    const TagProperties values = NewValues();
    EXPECT_EQ(E_UNEXPECTED, file.PutProperties(&values));
    file.Close();
    other.Reset();
    EXPECT_EQ(left, ReadAllBytes(m_path));
}

// A read-write open that cannot finish the write fails, and the journal stays.
TEST_F(JournalRecovery, ReadWriteOpenFailsWhenTheWriteCannotBeCompleted)
{
    Reference(kFourChunks);
    CutWrite([&] { m_cutter.KillAtWrite(m_writes / 2, CWriteCutter::kNothingWritten); });
    m_cutter.FailWrite(1);
    CXsqFile file;
    EXPECT_EQ(E_FAIL, file.Open(m_path, false));
    m_cutter.Off();
    EXPECT_RECORD(m_records, L"An interrupted write could not be completed. [" + m_path + L"] [0x80004005]");
    EXPECT_EQ(m_newReading, Read(m_path, false, CXsqFile::kCompletePendingWrite));
    EXPECT_TRUE(m_new == ReadAllBytes(m_path));
}

// With the journal cut off the file is a normal one: nothing trails behind it.
TEST_F(JournalRecovery, FinishedWriteLeavesNoJournal)
{
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        Reference(c);
        ASSERT_EQ(S_OK, Write(m_path));
        EXPECT_EQ(m_old.size() + 1024 - c.tagTotal, ReadAllBytes(m_path).size());
        EXPECT_EQ(CWriteJournal::kNone, JournalStateOf(m_path));
    }
}

} // namespace
