// The tag writer: the 1024-byte tag, and everything behind the old tag kept
// behind the new one.
#include "NamedCase.h"
#include "TagBytes.h"
#include <algorithm>
#include <functional>

namespace {

// Supplies the files whose tags are to be replaced. The tests compare what lies behind the old tag
// with what lies behind the new one, so the payload is a pattern and not a run of equal bytes.
class TagWriting : public ContainerTest {
protected:
    // A file whose old tag holds frames that are not carried over (when the
    // tag is large enough for them: 62 bytes).
    CXsqBuilder OldFile(size_t tagTotal, size_t payload = 5000)
    {
        CXsqBuilder builder;
        // The three frames take 24 + 13 + 15 = 47 + 15 = 62 bytes with the tag header; a smaller
        // tag gets padding only.
        if (tagTotal >= 62) {
            builder.AddFrame(CXsqBuilder::AnsiFrame("TSRC", "JPABC0100001"))
                .AddFrame(CXsqBuilder::AnsiFrame("TRCK", "7"))
                .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old"));
        }
        builder.PadTagTo(tagTotal).PayloadPattern(payload);
        // Guards the callers' arithmetic: they use tagTotal as the offset at which the kept bytes
        // begin.
        EXPECT_EQ(tagTotal, builder.TagTotalSize());
        return builder;
    }
};

// Values to write and the frames expected from them, without the tag header and the padding, which
// ExpectedTag() adds.
struct WriteCase : CNamedCase<> {
    TagProperties values;
    Bytes frames;
};

// A value with character code 0 is left out, whatever its text. With no value at all the tag still
// gets one frame, an empty title of 12 bytes; an artist or album alone makes that unnecessary. The
// order is title, artist, album. Three frames of the greatest length take 3 x 137 = 411 bytes,
// well within the 1024 of the tag.
const WriteCase kWriteCases[] = {
    {"NoValueGivesEmptyTitleFrame", Props(L"", 0, L"", 0, L"", 0),
        {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},
    {"ClearedValuesAreOmitted", Props(L"gone", 0, L"gone", 0, L"gone", 0),
        {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},
    {"Utf16TitleAB", Props(L"AB", 2, L"", 0, L"", 0),
        {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x02, 0x00, 0x41, 0x00, 0x42, 0x00, 0x00}},
    {"AnsiTitleAB", Props(L"AB", 1, L"", 0, L"", 0),
        {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x41, 0x42, 0x00}},
    {"ArtistAndAlbumOnly", Props(L"", 0, L"Art", 1, L"Alb", 2),
        Concat({ExpectedFrame("TPE1", 0, {'A', 'r', 't', 0}), ExpectedFrame("TALB", 2, {0, 'A', 0, 'l', 0, 'b', 0, 0})})},
    {"TitleArtistAlbumInThatOrder", Props(L"T", 2, L"Ar", 1, L"Al", 1),
        Concat({ExpectedFrame("TIT2", 2, {0, 'T', 0, 0}), ExpectedFrame("TPE1", 0, {'A', 'r', 0}),
            ExpectedFrame("TALB", 0, {'A', 'l', 0})})},
    {"ThreeLongestFrames", Props(Counting(200), 2, Counting(300), 1, Counting(63), 2),
        Concat({ExpectedFrame("TIT2", 2, Concat({CountingUtf16(62), {0, 0}})),
            ExpectedFrame("TPE1", 0, Concat({CountingAnsi(125), {0}})),
            ExpectedFrame("TALB", 2, Concat({CountingUtf16(62), {0, 0}}))})},
};

class TagContent : public TagWriting, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(TagContent, NewTagIsExactlyTheFramesAndPadding)
{
    const WriteCase& c = GetParam();
    // The old tag of 100 bytes holds an ISRC, a track number and a title, so the exact comparison
    // below also shows that none of them survives the write.
    const Bytes before = OldFile(100).Build();
    const std::wstring path = MakeFile(L"w.xsq", before);
    {
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(path, false));
        ASSERT_EQ(S_OK, file.PutProperties(&c.values)) << DescribeRecords(m_records);
    }
    const Bytes after = ReadAllBytes(path);
    // The tag grows from 100 to 1024 bytes, and the file by the same 924.
    ASSERT_EQ(before.size() + 924, after.size());
    EXPECT_EQ(ExpectedTag(c.frames), Bytes(after.begin(), after.begin() + 1024));
    EXPECT_TRUE(std::equal(before.begin() + 100, before.end(), after.begin() + 1024));
}

INSTANTIATE_TEST_SUITE_P(Values, TagContent, ::testing::ValuesIn(kWriteCases), CaseName());

// Everything behind the old tag (headers and audio) lands right behind the new one.
TEST_F(TagWriting, GrowingTagKeepsEveryByteBehindIt)
{
    // From a bare tag header (10) through a single byte of padding (11) to a tag one byte short of
    // full size (1023). At 1024 the growth is 0 and nothing has to move.
    for (size_t tagTotal : {10, 11, 100, 1000, 1023, 1024}) {
        SCOPED_TRACE(tagTotal);
        const Bytes before = OldFile(tagTotal, 200000).Build();
        const std::wstring path = MakeFile(L"grow.xsq", before);
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(path, false));
        const TagProperties values = Props(L"New title", 2, L"Artist", 1, L"", 0);
        ASSERT_EQ(S_OK, file.PutProperties(&values)) << DescribeRecords(m_records);
        unsigned long size = 0;
        // Asked while the file is still open, so the size has to be right without opening it
        // again.
        ASSERT_EQ(S_OK, file.GetFileSize(&size));
        EXPECT_EQ(before.size() + 1024 - tagTotal, size);

        TagProperties tag;
        AudioHeader audio;
        SecureAudioHeader secure;
        // The same open object reads the file back. The codec ID checked below comes from behind
        // the tag, so it shows that the audio header is found at its new place.
        ASSERT_EQ(S_OK, file.GetFileInfo(&tag, &audio, &secure));
        EXPECT_EQ(L"New title", tag.Text(zelProp_title).m_strText);
        EXPECT_EQ(2u, tag.Text(zelProp_title).m_ulCharCode);
        EXPECT_EQ(L"Artist", tag.Text(zelProp_artist).m_strText);
        EXPECT_EQ(1u, tag.Text(zelProp_artist).m_ulCharCode);
        EXPECT_EQ(0u, tag.Text(zelProp_album).m_ulCharCode);
        EXPECT_EQ(0x01000000u, audio.m_ulCodecId);
        file.Close();

        const Bytes after = ReadAllBytes(path);
        ASSERT_EQ(before.size() + 1024 - tagTotal, after.size());
        EXPECT_TRUE(std::equal(before.begin() + tagTotal, before.end(), after.begin() + 1024));
        // The next round makes its file under the same name.
        DeleteFileW(path.c_str());
    }
}

// Two of the cases fail while the old tag is read and the third while the new frames are built.
// All of them end before the first write, so the file must keep its bytes.
TEST_F(TagWriting, FailedWritesLeaveTheFileAsItWas)
{
    struct Case {
        const char* name;
        std::function<Bytes()> file;
        TagProperties values;
        HRESULT result;
        std::vector<std::wstring> records; // innermost first; %s is the path
    };
    const Case cases[] = {
        {"NotAContainer", [] { return CXsqBuilder().Identifier("RIF").Padding(100).Build(); }, Props(L"x", 1, L"", 0, L"", 0),
            XSQ_E_INVALID_FORMAT, {L"ID3 Tag ID was not found. [RIF]", L"::ReadFringe( %s ) failed. [0x80000302]"}},
        {"BrokenFrame", [] { return CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TIT2", 3, {'x'})).PadTagTo(100).Build(); },
            Props(L"x", 1, L"", 0, L"", 0), XSQ_E_INVALID_FORMAT,
            {L"Illegal character code was specified. [3]", L"ReadFrameDescriptor() failed. [0x80000302]",
                L"::ReadFringe( %s ) failed. [0x80000302]"}},
        // The frame is built before anything is written; the writer adds no record of its own.
        {"BadCharacterCode", [this] { return OldFile(100).Build(); }, Props(L"x", 1, L"y", 3, L"", 0), E_INVALIDARG,
            {L"Invalid character code was specified. [3]", L"WriteId3Tag( %s ) failed. [0x80070057]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = c.file();
        const std::wstring path = MakeFile(L"keep.xsq", before);
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(path, false));
        // Drops what opening the file may have recorded, because the whole list is compared below.
        m_records.Clear();
        EXPECT_EQ(c.result, file.PutProperties(&c.values));
        std::vector<std::wstring> expected;
        // Taken by value: the placeholder is replaced in the copy, as the table is const and the
        // path is known only now.
        for (std::wstring record : c.records) {
            const size_t at = record.find(L"%s");
            if (at != std::wstring::npos)
                record.replace(at, 2, path);
            expected.push_back(record);
        }
        // Compares the complete list in order, so an extra record or a missing one fails as well.
        EXPECT_EQ(expected, m_records.Records()) << DescribeRecords(m_records);
        file.Close();
        EXPECT_EQ(before, ReadAllBytes(path));
    }
}

// A read-only handle fails in the first write: the move when the tag has to
// grow, the tag write otherwise; the file is unchanged either way.
TEST_F(TagWriting, ReadOnlyFileFailsInTheFirstWrite)
{
    // The size of the old tag decides which write comes first, and with it the records expected.
    struct Case {
        size_t tagTotal;
        std::vector<std::wstring> records;
    };
    const Case cases[] = {
        {100, {L"::WriteFile() failed. [0x80070005]", L"::MoveDataBlock() failed. [0x80004005]", L"WriteId3Tag( %s ) failed. [0x80004005]"}},
        {1024, {L"::WriteFile( ID3 TAG ) failed. [0x80070005]", L"WriteId3Tag( %s ) failed. [0x80004005]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagTotal);
        const Bytes before = OldFile(c.tagTotal).Build();
        const std::wstring path = MakeFile(L"ro.xsq", before);
        CXsqFile file;
        // Opening succeeds on the read-only file and so does reading its tag; the refusal comes
        // with the write.
        ASSERT_EQ(S_OK, file.Open(path, true));
        m_records.Clear();
        const TagProperties values = Props(L"New", 2, L"", 0, L"", 0);
        EXPECT_EQ(E_FAIL, file.PutProperties(&values));
        std::vector<std::wstring> expected = c.records;
        // Only the last record, the outermost one, contains the path.
        expected.back().replace(expected.back().find(L"%s"), 2, path);
        EXPECT_EQ(expected, m_records.Records()) << DescribeRecords(m_records);
        file.Close();
        EXPECT_EQ(before, ReadAllBytes(path));
    }
}

TEST_F(TagWriting, ClosedFileCannotBeWritten)
{
    CXsqFile file;
    const TagProperties values = Props(L"x", 1, L"", 0, L"", 0);
    EXPECT_EQ(E_UNEXPECTED, file.PutProperties(&values));
    // The path in the record is empty because no file was opened, which leaves the two spaces.
    // 0x80070006 is the HRESULT form of ERROR_INVALID_HANDLE.
    EXPECT_RECORD(m_records, L"::GetFileSize(  ) failed. [0x80070006]");
}

TEST_F(TagWriting, InvalidHandleIsRefused)
{
    CXsqFile file;
    const TagProperties values = Props(L"x", 1, L"", 0, L"", 0);
    // Both functions check the handle themselves, and each adds exactly one record.
    EXPECT_EQ(E_INVALIDARG, file.WriteId3Tag(INVALID_HANDLE_VALUE, &values, 100, 1000));
    EXPECT_EQ(E_INVALIDARG, file.MoveDataBlock(INVALID_HANDLE_VALUE, 100, 1000, 924));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::wstring>{L"Invalid handle value was specified.", L"Invalid handle value was specified."}),
        m_records.Records());
}

} // namespace
