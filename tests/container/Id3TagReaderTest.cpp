// The ID3v2 tag reader: the accepted profile, what it keeps, what it refuses.
#include "ContainerTest.h"
#include "NamedCase.h"
#include <functional>

namespace {

using Frame = CXsqBuilder::Frame;
// Put into the size variable before the call; finding it there afterwards shows that the reader
// failed before it reported a tag size.
const unsigned long kNoTagSize = 0xDEADBEEF;

// Changes only the size the header declares, not the body, so that the two can disagree.
Frame WithSize(Frame frame, long declared)
{
    frame.declaredSize = declared;
    return frame;
}

// A frame header with body size 0 and no body.
Frame EmptyFrame(const std::string& id)
{
    Frame frame;
    frame.id = id;
    return frame;
}

Frame WithFlags(Frame frame, unsigned int flags)
{
    frame.flags = flags;
    return frame;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The three texts the reader keeps, each with its character code: 0 for a value that was not
// found, 1 for ANSI, 2 for UTF-16. The code is the one used in the properties, not the encoding
// byte of the frame, which is 0 for ANSI.
struct Expected {
    std::wstring title;
    unsigned long titleCode;
    std::wstring artist;
    unsigned long artistCode;
    std::wstring album;
    unsigned long albumCode;
};

// Also the expectation of most failures: the properties stay as they were constructed.
const Expected kNothing = {L"", 0, L"", 0, L"", 0};

// One tag and what the reader makes of it. The file is a function, so its bytes are built when the
// test runs and not while the table is set up.
struct ReadCase : CNamedCase<> {
    std::function<Bytes()> file;
    HRESULT result;
    unsigned long tagSize; // T as reported, or kNoTagSize when never set
    const wchar_t* record; // a record that must have been written, or null
    Expected fields;
};

Bytes Tag(CXsqBuilder builder)
{
    return builder.Build();
}

// The result tells how the reading ended: S_OK after a known frame or an empty tag, S_FALSE when
// the last thing read was padding or an unknown frame. The reported size includes the 10-byte tag
// header, so the largest accepted size field, 1014, gives 1024. Versions are recorded as major x
// 256 + revision: 3.0 is 768 and 4.1 is 1025. A body may have 127 bytes, encoding byte included:
// 125 ANSI characters with their terminator, or 63 UTF-16 units without one. A body of size 0
// lacks even the encoding byte, hence the -1.
const ReadCase kReadCases[] = {
    {"NineByteFileIsTooSmall", [] { return Bytes(9, 'I'); }, XSQ_E_INVALID_FORMAT, kNoTagSize,
        L"XSQ file size was too small.[9]", kNothing},
    {"WrongIdentifier", [] { return Tag(CXsqBuilder().Identifier("TAG").Padding(20)); }, XSQ_E_INVALID_FORMAT,
        kNoTagSize, L"ID3 Tag ID was not found. [TAG]", kNothing},
    {"Version23", [] { return Tag(CXsqBuilder().Version(3, 0).Padding(20)); }, XSQ_E_UNSUPPORTED_VERSION,
        kNoTagSize, L"Unsported ID3 Tag Version was found. [768]", kNothing},
    {"Revision41", [] { return Tag(CXsqBuilder().Version(4, 1).Padding(20)); }, XSQ_E_UNSUPPORTED_VERSION,
        kNoTagSize, L"Unsported ID3 Tag Version was found. [1025]", kNothing},
    {"ExtendedHeaderFlag", [] { return Tag(CXsqBuilder().TagFlags(0x40).Padding(20)); }, XSQ_E_INVALID_FORMAT,
        kNoTagSize, L"Invalid ID3 flag was found. [64]", kNothing},
    {"Size1014IsLargestAccepted",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Hello")).PadTagTo(1024)); }, S_FALSE,
        1024, nullptr, {L"Hello", 1, L"", 0, L"", 0}},
    {"Size1015IsRefused", [] { return Tag(CXsqBuilder().Padding(1015)); }, XSQ_E_INVALID_FORMAT, kNoTagSize,
        L"ID3 Tag Size was invalid. [1015]", kNothing},
    {"SizeByteNineTakesSevenBits",
        [] {
            Bytes b = Tag(CXsqBuilder().Padding(20));
            // The size byte turns from 0x14 into 0x94. With the top bit masked off it is 20 again,
            // so the tag still measures 10 + 20 = 30.
            b[9] |= 0x80;
            return b;
        },
        S_FALSE, 30, nullptr, kNothing},
    {"FileShorterThanTag", [] { return CXsqBuilder().DeclaredTagSize(100).Padding(40).TagOnly().Build(); },
        XSQ_E_INVALID_FORMAT, kNoTagSize, L"ID3 Tag Size was too large. [100]", kNothing},
    {"HighSizeBytesAreIgnored",
        [] { return Tag(CXsqBuilder().TagSizeHigh(0x7F, 0x7F).AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Hi")).PadTagTo(40)); },
        S_FALSE, 40, nullptr, {L"Hi", 1, L"", 0, L"", 0}},
    {"EmptyTagReadsNoFrame", [] { return Tag(CXsqBuilder()); }, S_OK, 10, nullptr, kNothing},
    {"AnsiTitleThenPadding",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Hello")).PadTagTo(100)); }, S_FALSE,
        100, nullptr, {L"Hello", 1, L"", 0, L"", 0}},
    {"Utf16Artist", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TPE1", 2, {0, 'A', 0, 'B', 0, 0}, false))); },
        S_OK, 0, nullptr, {L"", 0, L"AB", 2, L"", 0}},
    {"AllThreeKept",
        [] {
            // The frames stand in another order than the fields are compared in, and with mixed
            // encodings: each value is found by its frame ID and keeps its own character code.
            return Tag(CXsqBuilder()
                           .AddFrame(CXsqBuilder::AnsiFrame("TALB", "Album"))
                           .AddFrame(CXsqBuilder::Utf16Frame("TIT2", u"T\u00EFtle"))
                           .AddFrame(CXsqBuilder::AnsiFrame("TPE1", "Artist")));
        },
        S_OK, 0, nullptr, {L"T\u00EFtle", 2, L"Artist", 1, L"Album", 1}},
    {"CommentInTheMiddleIsSkipped",
        [] {
            // The unknown frame leaves a record but does not stop the reader. As the album behind
            // it is a known frame, the result is S_OK and not S_FALSE.
            return Tag(CXsqBuilder()
                           .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Title"))
                           .AddFrame(CXsqBuilder::AnsiFrame("COMM", "a comment"))
                           .AddFrame(CXsqBuilder::AnsiFrame("TALB", "Album")));
        },
        S_OK, 0, L"Unknown ID3 Frame ID was specified. [COMM]", {L"Title", 1, L"", 0, L"Album", 1}},
    {"UnknownFrameLastGivesFalse",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "T")).AddFrame(CXsqBuilder::AnsiFrame("XYZW", "x"))); },
        S_FALSE, 0, L"Unknown ID3 Frame ID was specified. [XYZW]", {L"T", 1, L"", 0, L"", 0}},
    {"Encoding1Refused", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TIT2", 1, {0xFF, 0xFE, 'A', 0}))); },
        XSQ_E_INVALID_FORMAT, 0, L"Illegal character code was specified. [1]", kNothing},
    {"Encoding3Refused", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TPE1", 3, Text("abc")))); },
        XSQ_E_INVALID_FORMAT, 0, L"Illegal character code was specified. [3]", kNothing},
    {"UnknownFrameWithBadEncodingFails", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("COMM", 3, Text("x")))); },
        XSQ_E_INVALID_FORMAT, 0, L"ReadFrameDescriptor() failed. [0x80000302]", kNothing},
    {"Body127Accepted",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", std::string(125, 'x')))); }, S_OK, 147,
        nullptr, {std::wstring(125, L'x'), 1, L"", 0, L"", 0}},
    {"Body128Refused", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", std::string(126, 'x')))); },
        E_FAIL, 148, L"ID3 Frame Size was too large. [128]", kNothing},
    {"Utf16Of63UnitsReadWhole",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TALB", 2, CXsqBuilder::Utf16BE(std::u16string(63, u'\u3042')), false))); },
        S_OK, 147, nullptr, {L"", 0, L"", 0, std::wstring(63, L'\u3042'), 2}},
    {"OddUtf16ByteBecomesAUnit", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TIT2", 2, {0x00, 0x41, 0x42}, false))); },
        S_OK, 0, nullptr, {L"AB", 2, L"", 0, L"", 0}},
    {"Utf16EndsAtFirstZeroUnit",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TIT2", 2, {0x00, 0x41, 0x00, 0x00, 0x00, 0x42}, false))); },
        S_OK, 0, nullptr, {L"A", 2, L"", 0, L"", 0}},
    {"AnsiEndsAtFirstZeroByte", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TIT2", 0, {'A', 0, 'B'}, false))); },
        S_OK, 0, nullptr, {L"A", 1, L"", 0, L"", 0}},
    {"AnsiUsesTheThreadCodePage", [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::TextFrame("TIT2", 0, {0x80, 0xE9}))); },
        S_OK, 0, nullptr, {L"\u20AC\u00E9", 1, L"", 0, L"", 0}},
    {"EmptyBodyRefusedAsMinusOne", [] { return Tag(CXsqBuilder().AddFrame(EmptyFrame("TIT2")).Padding(4)); },
        E_FAIL, 0, L"Frame data size (-1) was too large.", kNothing},
    {"SecondTitleWins",
        [] {
            // The later frame replaces the text and the character code together, here from ANSI to
            // UTF-16.
            return Tag(CXsqBuilder()
                           .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "First"))
                           .AddFrame(CXsqBuilder::Utf16Frame("TIT2", u"Second")));
        },
        S_OK, 0, nullptr, {L"Second", 2, L"", 0, L"", 0}},
    {"IsrcAndTrackChangeNothing",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TSRC", "JPABC0100001")).AddFrame(CXsqBuilder::Utf16Frame("TRCK", u"3/12"))); },
        S_OK, 0, nullptr, kNothing},
    {"FrameFlagsRefused", [] { return Tag(CXsqBuilder().AddFrame(WithFlags(CXsqBuilder::AnsiFrame("TIT2", "x"), 0x4000))); },
        XSQ_E_INVALID_FORMAT, 0, L"Invalid flags was found. [16384]", kNothing},
    {"EarlierFramesStayStoredOnFailure",
        [] { return Tag(CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TPE1", "Kept")).AddFrame(CXsqBuilder::TextFrame("TIT2", 3, Text("x")))); },
        XSQ_E_INVALID_FORMAT, 0, L"ReadFrameDescriptor() failed. [0x80000302]", {L"", 0, L"Kept", 1, L"", 0}},
    {"FrameRunningPastTheTagIsReadWhole",
        [] {
            // The title frame takes 10 + 1 + 6 + 1 = 18 bytes, but the tag declares 12. It starts
            // inside the tag, at offset 10, and is read to its end at 28, although the tag ends at
            // 22. The reported size remains the declared 10 + 12.
            Bytes b = CXsqBuilder().DeclaredTagSize(12).AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Beyond")).Build();
            return b;
        },
        S_OK, 22, nullptr, {L"Beyond", 1, L"", 0, L"", 0}},
    {"BodyCutByEndOfFile",
        [] { return CXsqBuilder().AddFrame(WithSize(CXsqBuilder::AnsiFrame("TIT2", "abcd"), 20)).TagOnly().Build(); },
        E_FAIL, 0, L"ulReadSize[6] != ulId3FrameDescSize[20]", kNothing},
    {"FrameHeaderCutByEndOfFile", [] { return CXsqBuilder().AddRawTagBytes({'T', 'I', 'T', '2', 0}).TagOnly().Build(); },
        E_FAIL, 15, L"Read size was unexpected. [5]", kNothing},
};

// ContainerTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Id3TagReading : public ContainerTest, public ::testing::WithParamInterface<ReadCase> {};

// Each case is written to a file and read through a read-only handle. Result, tag size, records
// and all six fields are then compared, also after a failure.
TEST_P(Id3TagReading, FollowsTheAcceptedProfile)
{
    const ReadCase& c = GetParam();
    // Kept in a variable because the bytes serve three times: as the file, as the file size handed
    // to the reader, and as the source of the expected tag size.
    const Bytes bytes = c.file();
    const std::wstring path = MakeFile(L"tag.xsq", bytes);
    CFileHandle handle(OpenHandle(path, false));
    ASSERT_TRUE(handle.IsValid());
    CXsqFile file;
    TagProperties tag;
    unsigned long tagSize = kNoTagSize;
    EXPECT_EQ(c.result, file.ReadId3Tag(handle.Get(), static_cast<unsigned long>(bytes.size()), &tag, &tagSize))
        << DescribeRecords(m_records);
    // 0 in the table: the tag's size as built.
    const unsigned long expectedSize =
        c.tagSize != 0 ? c.tagSize : 10 + (static_cast<unsigned long>(bytes[8]) * 128 + (bytes[9] & 0x7F));
    // The size comes from the last two size bytes alone, seven bits in the lower one. With a frame
    // of 137 bytes they hold 1 and 9: 1 x 128 + 9 = 137, and the header makes it 147. The two
    // bytes before them are left out, as HighSizeBytesAreIgnored requires of the reader.
    EXPECT_EQ(expectedSize, tagSize);
    if (c.record) {
        // Looks for this one record; a failure may leave more, such as those of the outer calls.
        EXPECT_RECORD(m_records, c.record);
    } else if (SUCCEEDED(c.result)) {
        // A success without a record in the table has to be silent. A failing case needs its
        // record named there, or its records go unchecked.
        EXPECT_TRUE(m_records.Records().empty()) << DescribeRecords(m_records);
    }
    // Compared after failures too, since frames read before the bad one stay stored:
    // EarlierFramesStayStoredOnFailure still expects the artist.
    EXPECT_EQ(c.fields.title, tag.Text(zelProp_title).m_strText);
    EXPECT_EQ(c.fields.titleCode, tag.Text(zelProp_title).m_ulCharCode);
    EXPECT_EQ(c.fields.artist, tag.Text(zelProp_artist).m_strText);
    EXPECT_EQ(c.fields.artistCode, tag.Text(zelProp_artist).m_ulCharCode);
    EXPECT_EQ(c.fields.album, tag.Text(zelProp_album).m_strText);
    EXPECT_EQ(c.fields.albumCode, tag.Text(zelProp_album).m_ulCharCode);
}

INSTANTIATE_TEST_SUITE_P(Cases, Id3TagReading, ::testing::ValuesIn(kReadCases), CaseName());

// The frame reader on its own: what it reports for one frame header.
TEST_F(ContainerTest, FrameReaderReportsPaddingAndFrameSizes)
{
    // Laid out as a 10-byte tag header, a title frame of 10 + 1 + 5 + 1 = 17 bytes at offset 10, a
    // comment frame of 10 + 1 + 1 + 1 = 13 bytes at 27, and padding from 40 to the end at 50.
    const Bytes bytes = CXsqBuilder()
                            .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Hello"))
                            .AddFrame(CXsqBuilder::AnsiFrame("COMM", "c"))
                            .Padding(10)
                            .TagOnly()
                            .Build();
    CFileHandle handle(OpenHandle(MakeFile(L"frames.xsq", bytes), false));
    ASSERT_TRUE(handle.IsValid());
    // The frame reader works from the current file position, so the tag header has to be skipped
    // first.
    ASSERT_NE(INVALID_SET_FILE_POINTER, SetFilePointer(handle.Get(), 10, nullptr, FILE_BEGIN));
    CXsqFile file;
    TagProperties tag;
    struct Step {
        HRESULT result;
        unsigned long frameSize;
    };
    // Each call goes on where the one before it stopped, so the order of the steps is that of the
    // frames in the file. An unknown frame and padding both give S_FALSE; only the size, 13
    // against 0, tells them apart.
    for (const Step& step : {Step{S_OK, 17}, Step{S_FALSE, 13}, Step{S_FALSE, 0}}) {
        // None of the expected sizes is 999, so the check also shows that the size is set for
        // padding, where it is 0.
        unsigned long frameSize = 999;
        EXPECT_EQ(step.result, file.ReadId3FrameDescriptor(handle.Get(), &tag, &frameSize));
        EXPECT_EQ(step.frameSize, frameSize);
    }
    EXPECT_EQ(L"Hello", tag.Text(zelProp_title).m_strText);
    // Padding reads only its 10-byte header.
    EXPECT_EQ(bytes.size(), SetFilePointer(handle.Get(), 0, nullptr, FILE_CURRENT));
}

} // namespace
