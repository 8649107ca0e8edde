// The audio header and secure audio header blocks behind the tag.
#include "ContainerTest.h"
#include "NamedCase.h"

namespace {

// What a word field of a fresh AudioHeader holds. In the expected records it marks a field that
// the decoder must leave untouched.
const unsigned long kUnset = 0xFFFFFFFF;

// `word0` is the block's first four bytes read as a big-endian number; `expected` is the whole
// record after decoding, untouched fields included.
struct AudioWordCase : CNamedCase<> {
    unsigned long word0;
    AudioHeader expected;
};

// The frame count is fixed because the test puts the same bytes 00 01 23 45 at offset 4 of each
// block.
AudioHeader Expect(unsigned long codec, unsigned long flag17, unsigned long flag16, unsigned long sampling,
    unsigned long frameLength, unsigned long channels, unsigned long frameLengthIndex)
{
    AudioHeader h;
    h.m_ulCodecId = codec;
    h.m_ulFrameCount = 0x00012345;
    h.m_ulFlag17 = flag17;
    h.m_ulFlag16 = flag16;
    h.m_ulSamplingFrequency = sampling;
    h.m_ulFrameLength = frameLength;
    h.m_ulChannelConfig = channels;
    h.m_ulFrameLengthIndex = frameLengthIndex;
    return h;
}

// Fields stay in place (masked, not shifted); those of the other layout keep
// the value of a fresh record.
const AudioWordCase kAudioWords[] = {
    {"Codec1", 0x01002422, Expect(0x01000000, kUnset, kUnset, 0x2000, kUnset, 0x400, 0x22)},
    {"Codec0WithFlags", 0x00032030, Expect(0, 0x20000, 0x10000, 0x2000, 0x30, kUnset, kUnset)},
    {"UnknownCodecUsesTheOtherLayout", 0x05002000, Expect(0x05000000, 0, 0, 0x2000, 0, kUnset, kUnset)},
    {"IgnoredBitsChangeNothing", 0x00FC8000 | 0x0E00, Expect(0, 0, 0, 0, 0, kUnset, kUnset)},
    {"Codec1IgnoresBits15To23", 0x01FF8000, Expect(0x01000000, kUnset, kUnset, 0, kUnset, 0, 0)},
    {"AllBitsCodec1", 0x01FFFFFF, Expect(0x01000000, kUnset, kUnset, 0x7000, kUnset, 0xE00, 0x1FF)},
};

class AudioWordDecoding : public ::testing::TestWithParam<AudioWordCase> {};

// Takes word 0 apart by codec. With codec 1, 0x01002422 splits into codec 0x01000000, sampling
// 0x2000, channels 0x400 and frame length index 0x22. With codec 0, 0x00032030 splits into flags
// 0x20000 and 0x10000, sampling 0x2000 and frame length 0x30. Codec 5 is read like codec 0.
TEST_P(AudioWordDecoding, KeepsFieldBitsInPlace)
{
    const AudioWordCase& c = GetParam();
    CRecordCapture records;
    const unsigned long w = c.word0;
    // Bytes 8 to 15 are not read: fill them with noise.
    const BYTE block[16] = {BYTE(w >> 24), BYTE(w >> 16), BYTE(w >> 8), BYTE(w), 0x00, 0x01, 0x23, 0x45,
        0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF};
    AudioHeader header;
    CXsqFile file;
    // The file is never opened: decoding needs only the block in memory.
    ASSERT_EQ(S_OK, file.ReadAudioHeader(block, header));
    // Compared field by field, so that a failure names the field that is off.
    const AudioHeader& e = c.expected;
    EXPECT_EQ(e.m_ulCodecId, header.m_ulCodecId);
    EXPECT_EQ(e.m_ulFrameCount, header.m_ulFrameCount);
    EXPECT_EQ(e.m_ulFlag17, header.m_ulFlag17);
    EXPECT_EQ(e.m_ulFlag16, header.m_ulFlag16);
    EXPECT_EQ(e.m_ulSamplingFrequency, header.m_ulSamplingFrequency);
    EXPECT_EQ(e.m_ulFrameLength, header.m_ulFrameLength);
    EXPECT_EQ(e.m_ulChannelConfig, header.m_ulChannelConfig);
    EXPECT_EQ(e.m_ulFrameLengthIndex, header.m_ulFrameLengthIndex);
}

INSTANTIATE_TEST_SUITE_P(Words, AudioWordDecoding, ::testing::ValuesIn(kAudioWords), CaseName());

// The decoding cases lean on these values: a field expected as kUnset proves that it was left
// alone only if a fresh record starts that way.
TEST(HeaderRecords, FreshRecordsHoldTheirInitialValues)
{
    AudioHeader audio;
    for (unsigned long AudioHeader::*field : {&AudioHeader::m_ulCodecId, &AudioHeader::m_ulFrameCount,
             &AudioHeader::m_ulFlag17, &AudioHeader::m_ulFlag16, &AudioHeader::m_ulSamplingFrequency,
             &AudioHeader::m_ulFrameLength, &AudioHeader::m_ulChannelConfig, &AudioHeader::m_ulFrameLengthIndex})
        EXPECT_EQ(kUnset, audio.*field);
    SecureAudioHeader secure;
    EXPECT_EQ(kUnset, secure.m_ulWord0);
    EXPECT_EQ(kUnset, secure.m_ulWord48);
    // The byte arrays start as zeros, unlike the word fields, which start with all bits set.
    const Bytes zero(8, 0);
    EXPECT_EQ(zero, Bytes(secure.m_abyBlock8, secure.m_abyBlock8 + 8));
    EXPECT_EQ(zero, Bytes(secure.m_abyContentId1, secure.m_abyContentId1 + 8));
    EXPECT_EQ(zero, Bytes(secure.m_abyContentId2, secure.m_abyContentId2 + 8));
    EXPECT_EQ(Bytes(4, 0), Bytes(secure.m_abyContentId3, secure.m_abyContentId3 + 4));
    EXPECT_EQ(zero, Bytes(secure.m_abyBlock64, secure.m_abyBlock64 + 8));
    EXPECT_EQ(zero, Bytes(secure.m_abyBlock72, secure.m_abyBlock72 + 8));
    const TagProperties tag;
    for (const TagText& text : tag.m_aTexts) {
        EXPECT_TRUE(text.m_strText.empty());
        EXPECT_EQ(kCharCodeNone, text.m_ulCharCode);
    }
}

// A secure header block whose bytes tell where they came from: the filler is 0xA0 plus the offset,
// so byte 8 is 0xA8 and byte 64 is 0xE0. A field copied from the wrong offset therefore shows
// other bytes.
Bytes SecureBlock()
{
    Bytes block(80);
    for (int i = 0; i < 80; ++i)
        block[i] = static_cast<unsigned char>(0xA0 + i);
    block[0] = 0x12, block[1] = 0x34, block[2] = 0x56, block[3] = 0x78;
    block[48] = 0x9A, block[49] = 0xBC, block[50] = 0xDE, block[51] = 0xF0;
    // The content identifier fills bytes 16 to 35 and simply counts from 0 to 19.
    for (int i = 0; i < 20; ++i)
        block[16 + i] = static_cast<unsigned char>(i);
    return block;
}

// The two words and the content identifier are checked against SecureBlock's fixed values, the
// other three fields against `block`. It therefore suits only blocks that keep those fixed values.
void ExpectSecureFields(const Bytes& block, const SecureAudioHeader& h)
{
    EXPECT_EQ(0x12345678u, h.m_ulWord0);
    EXPECT_EQ(0x9ABCDEF0u, h.m_ulWord48);
    EXPECT_EQ(Bytes(block.begin() + 8, block.begin() + 16), Bytes(h.m_abyBlock8, h.m_abyBlock8 + 8));
    // The identifier is stored in parts of 8, 8 and 4 bytes. Joined in order they must count from
    // 0 to 19 without a gap, which also catches swapped parts.
    Bytes contentId(h.m_abyContentId1, h.m_abyContentId1 + 8);
    contentId.insert(contentId.end(), h.m_abyContentId2, h.m_abyContentId2 + 8);
    contentId.insert(contentId.end(), h.m_abyContentId3, h.m_abyContentId3 + 4);
    Bytes counting(20);
    for (int i = 0; i < 20; ++i)
        counting[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(counting, contentId);
    EXPECT_EQ(Bytes(block.begin() + 64, block.begin() + 72), Bytes(h.m_abyBlock64, h.m_abyBlock64 + 8));
    EXPECT_EQ(Bytes(block.begin() + 72, block.begin() + 80), Bytes(h.m_abyBlock72, h.m_abyBlock72 + 8));
}

TEST(SecureHeaderDecoding, CopiesWordsAndContentIdentifierAndIgnoresTheRest)
{
    CRecordCapture records;
    Bytes block = SecureBlock();
    CXsqFile file;
    SecureAudioHeader first;
    ASSERT_EQ(S_OK, file.ReadSecureAudioHeader(block.data(), first));
    // Checked before the block is changed below, since it compares the record with the block's
    // bytes.
    ExpectSecureFields(block, first);
    // Bytes 4-7, 36-47 and 52-63 are not read.
    for (int i : {4, 5, 6, 7, 36, 40, 47, 52, 60, 63})
        block[i] ^= 0xFF;
    SecureAudioHeader second;
    ASSERT_EQ(S_OK, file.ReadSecureAudioHeader(block.data(), second));
    // Compares the whole records, so a flipped byte that reached any field would show.
    EXPECT_EQ(0, memcmp(&first, &second, sizeof first));
}

// Each reader has its own message, so the record also tells which of the two blocks was null.
TEST(HeaderDecoding, NullBlocksFailWithPointerError)
{
    CRecordCapture records;
    CXsqFile file;
    AudioHeader audio;
    EXPECT_EQ(E_POINTER, file.ReadAudioHeader(nullptr, audio));
    EXPECT_RECORD(records, L"pAudioHeader was NULL.");
    SecureAudioHeader secure;
    EXPECT_EQ(E_POINTER, file.ReadSecureAudioHeader(nullptr, secure));
    EXPECT_RECORD(records, L"pSecureAudioHeader was NULL.");
}

class FileInfo : public ContainerTest {};

// The header blocks are found only by their place right behind the tag.
TEST_F(FileInfo, HeadersAreReadRightBehindTheTag)
{
    struct Case {
        const char* name;
        size_t tagTotal;
    };
    // A tag of 10 bytes is the bare tag header without frames; 1024 is the size the tag writer
    // fills up to. A reader that assumed one fixed tag size would fail on the others.
    for (const Case& c : {Case{"EmptyTag", 10}, Case{"ShortTag", 100}, Case{"LargestTag", 1024}}) {
        SCOPED_TRACE(c.name);
        CXsqBuilder builder;
        if (c.tagTotal > 10)
            builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Hello")).PadTagTo(c.tagTotal);
        // The audio word is the one from the Codec0WithFlags case, hence the frame length 0x30
        // expected below. The payload keeps the file from ending right at the secure header.
        builder.AudioHeader(0x00032030, 0x00012345).SecureHeaderBytes(SecureBlock()).PayloadPattern(300);
        // Checks the test's own input: with another tag size the case would not test the place it
        // is named for.
        ASSERT_EQ(c.tagTotal, builder.TagTotalSize());
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(MakeFile(L"info.xsq", builder), true));
        TagProperties tag;
        AudioHeader audio;
        SecureAudioHeader secure;
        ASSERT_EQ(S_OK, file.GetFileInfo(&tag, &audio, &secure)) << DescribeRecords(m_records);
        EXPECT_EQ(0u, audio.m_ulCodecId);
        EXPECT_EQ(0x00012345u, audio.m_ulFrameCount);
        EXPECT_EQ(0x30u, audio.m_ulFrameLength);
        ExpectSecureFields(SecureBlock(), secure);
        // The empty tag has no title frame, so its title must come back empty rather than as an
        // error.
        EXPECT_EQ(c.tagTotal > 10 ? L"Hello" : L"", tag.Text(zelProp_title).m_strText);
    }
}

// The number in brackets is how many bytes the failing read got: 5 of the audio header's 16, or 79
// of the secure header's 80.
TEST_F(FileInfo, FileEndingInsideAHeaderBlockFailsWithTheBytesAvailable)
{
    struct Case {
        const char* name;
        Bytes audio;
        Bytes secure;
        const wchar_t* message;
    };
    // A complete audio header, so that in the last two cases the read can only fall short in the
    // secure header.
    const Bytes fullAudio = {0x01, 0x00, 0x24, 0x22, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"NoAudioHeader", Bytes(), Bytes(), L"Read size was unexpected. [0]"},
        {"ShortAudioHeader", Bytes(fullAudio.begin(), fullAudio.begin() + 5), Bytes(), L"Read size was unexpected. [5]"},
        {"ShortSecureHeader", fullAudio, Bytes(30, 7), L"Read size was unexpected. [30]"},
        {"SecureHeaderOneShort", fullAudio, Bytes(79, 7), L"Read size was unexpected. [79]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag is whole at 64 bytes, which leaves the blocks behind it as the only thing cut
        // short.
        Bytes bytes = CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Hello")).PadTagTo(64).Tag();
        bytes.insert(bytes.end(), c.audio.begin(), c.audio.end());
        bytes.insert(bytes.end(), c.secure.begin(), c.secure.end());
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(MakeFile(L"short.xsq", bytes), true));
        TagProperties tag;
        AudioHeader audio;
        SecureAudioHeader secure;
        // Drops the records of opening the file and of earlier cases, so the expected message must
        // come from this call.
        m_records.Clear();
        EXPECT_EQ(E_UNEXPECTED, file.GetFileInfo(&tag, &audio, &secure));
        EXPECT_RECORD(m_records, c.message);
    }
}

// With "RIF" in place of "ID3" the tag is refused. The caller must get that very code, not the
// E_UNEXPECTED that a short header block gives.
TEST_F(FileInfo, TagFailurePassesItsCodeThrough)
{
    const std::wstring path = MakeFile(L"notxsq.xsq", CXsqBuilder().Identifier("RIF").Padding(20));
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(path, true));
    TagProperties tag;
    AudioHeader audio;
    SecureAudioHeader secure;
    EXPECT_EQ(XSQ_E_INVALID_FORMAT, file.GetFileInfo(&tag, &audio, &secure));
    EXPECT_RECORD(m_records, L"::ReadFringe( " + path + L" ) failed. [0x80000302]");
}

// No file was opened, so the path in the record is empty. 0x80070006 is the HRESULT form of
// ERROR_INVALID_HANDLE; the caller sees only E_UNEXPECTED, and the record keeps the cause.
TEST_F(FileInfo, ClosedFileFailsAtTheSize)
{
    CXsqFile file;
    TagProperties tag;
    AudioHeader audio;
    SecureAudioHeader secure;
    EXPECT_EQ(E_UNEXPECTED, file.GetFileInfo(&tag, &audio, &secure));
    EXPECT_RECORD(m_records, L"::GetFileSize(  ) failed. [0x80070006]");
}

} // namespace
