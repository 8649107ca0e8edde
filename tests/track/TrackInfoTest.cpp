// The track-information record as GetFileInfo hands it over.
#include "NamedCase.h"
#include "TrackTest.h"

namespace {

class TrackInfo : public TrackTest {};

// Fills the 80 bytes from a function of the position. The parameter is a plain function pointer,
// so the lambdas in the table below convert to it only as long as they capture nothing.
Bytes SecureBlock(unsigned char (*byteAt)(int))
{
    Bytes block(80);
    for (int i = 0; i < 80; ++i)
        block[i] = byteAt(i);
    return block;
}

struct ContentIdCase : CNamedCase<> {
    Bytes secure;
    const wchar_t* expected;
};

// Each pattern makes a shifted window visible. Counting has 0xEE before byte 16 and goes on to
// 0x14 at byte 36, so reading one byte early or late changes the text, and its bytes 0x00 to 0x0F
// need their leading zero. In ZerosAndFF byte 16 is even and gives 00, byte 17 gives FF; a zero
// byte must not end the text.
const ContentIdCase kContentIds[] = {
    // Bytes 16 to 35 are the identifier; the bytes around them do not count.
    {"Counting", SecureBlock([](int i) { return static_cast<unsigned char>(i >= 16 ? i - 16 : 0xEE); }),
        L"000102030405060708090A0B0C0D0E0F10111213"},
    {"AllAB", SecureBlock([](int i) { return static_cast<unsigned char>(i >= 16 && i < 36 ? 0xAB : i); }),
        L"ABABABABABABABABABABABABABABABABABABABAB"},
    {"ZerosAndFF", SecureBlock([](int i) { return static_cast<unsigned char>(i >= 16 && i < 36 ? (i % 2 ? 0xFF : 0) : 0x55); }),
        L"00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF"},
};

class ContentId : public TrackTest, public ::testing::WithParamInterface<ContentIdCase> {};

TEST_P(ContentId, IsFortyUpperCaseDigitsInRecordAndProperty)
{
    CXsqBuilder builder = Tagged("Song", "", "");
    builder.SecureHeaderBytes(GetParam().secure);
    ASSERT_EQ(Open(MakeFile(L"song.xsq", builder), zelOpen_readOnly), S_OK);
    _ZEL_TRACKINFO* info = nullptr;
    ASSERT_EQ(m_file->GetFileInfo(&info), S_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->m_srcContentId, GetParam().expected);
    // The record goes before the property is read, so the second answer cannot lean on the first
    // one's strings.
    FreeTrackInfo(info);
    const PropertyAnswer a = ById(zelProp_srcContentId);
    EXPECT_EQ(a.vt, VT_BSTR);
    EXPECT_EQ(a.text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentId, ::testing::ValuesIn(kContentIds), CaseName());

TEST_F(TrackInfo, RecordCarriesTheTrackAndZeroElsewhere)
{
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Title"))
        .AddFrame(CXsqBuilder::Utf16Frame("TPE1", u"Artist \u00C5"))
        .AddFrame(CXsqBuilder::AnsiFrame("TALB", "Album"))
        .AudioHeader(0x00002030, 10000)
        .PayloadPattern(500);
    const std::wstring path = MakeFile(L"song.xsq", builder);
    ASSERT_EQ(Open(path, zelOpen_readOnly), S_OK);
    _ZEL_TRACKINFO* info = nullptr;
    ASSERT_EQ(m_file->GetFileInfo(&info), S_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_Size, kTrackInfoSize);
    // Duration, codec and bit rate are derived from the two AudioHeader arguments above and change
    // with them; the 500 payload bytes do not enter.
    EXPECT_EQ(info->m_duration, 232);
    EXPECT_EQ(info->m_FormatId, 4);
    EXPECT_EQ(info->m_codecId, 16);
    EXPECT_EQ(info->m_bitRate, 132000);
    // Compared with the size on disk, so the check holds when the builder's layout changes.
    EXPECT_EQ(info->m_fileSize, static_cast<long>(ReadAllBytes(path).size()));
    // The track's source name has no colon, unlike the plug-in's.
    EXPECT_STREQ(info->m_SrcName, L"XSQ");
    EXPECT_STREQ(info->m_title, L"Title");
    EXPECT_STREQ(info->m_artist_principal, L"Artist \u00C5");
    EXPECT_STREQ(info->m_album, L"Album");
    // Only the length matters here, two digits for each of 20 bytes; the ContentId cases check the
    // digits.
    EXPECT_EQ(SysStringLen(info->m_srcContentId), 40u);
    EXPECT_EQ(info->m_cdTrackNumber, 0);
    EXPECT_EQ(info->m_playRestriction, 0);
    EXPECT_EQ(info->m_checkOutRemain, 0);
    EXPECT_EQ(info->m_playCountRemain, 0);
    EXPECT_EQ(info->m_rights, 0);
    EXPECT_EQ(info->m_srcPackageId, nullptr);
    EXPECT_EQ(info->m_genre, nullptr);
    EXPECT_EQ(info->m_copyright, nullptr);
    EXPECT_EQ(info->m_label, nullptr);
    EXPECT_EQ(info->m_fringe_coverArt, nullptr);
    FreeTrackInfo(info);
}

TEST_F(TrackInfo, AbsentTextsAreNullStrings)
{
    CXsqBuilder builder;
    // The title frame is there but empty and the album frame is missing; both must come out as
    // null.
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "")).AddFrame(CXsqBuilder::AnsiFrame("TPE1", "Artist"));
    ASSERT_EQ(Open(MakeFile(L"song.xsq", builder), zelOpen_readOnly), S_OK);
    const TrackTexts texts = Texts();
    ASSERT_EQ(texts.hr, S_OK);
    EXPECT_TRUE(texts.titleNull) << "empty title";
    EXPECT_TRUE(texts.albumNull) << "no album frame";
    EXPECT_FALSE(texts.artistNull);
    EXPECT_EQ(texts.artist, L"Artist");
    // The same album reads as no value when asked for by itself.
    EXPECT_EQ(ById(zelProp_album).hr, ZEL_E_NO_VALUE);
}

TEST_F(TrackInfo, NullOutPointerIsRefused)
{
    // With the track open, E_POINTER comes from the null argument and not from the refusal of a
    // closed track.
    ASSERT_EQ(Open(MakeFile(L"song.xsq", Tagged("Song", "", "")), zelOpen_readOnly), S_OK);
    EXPECT_EQ(m_file->GetFileInfo(nullptr), E_POINTER);
}

TEST_F(TrackInfo, EveryCallHandsOverBlocksOfItsOwn)
{
    ASSERT_EQ(Open(MakeFile(L"song.xsq", Tagged("Song", "Artist", "Album")), zelOpen_readOnly), S_OK);
    _ZEL_TRACKINFO* first = nullptr;
    _ZEL_TRACKINFO* second = nullptr;
    ASSERT_EQ(m_file->GetFileInfo(&first), S_OK);
    // Both records are held at once: had the first been freed by now, its address could be given
    // out again and comparing the pointers would prove nothing.
    ASSERT_EQ(m_file->GetFileInfo(&second), S_OK);
    EXPECT_NE(first, second);
    EXPECT_NE(first->m_title, second->m_title);
    EXPECT_STREQ(first->m_title, second->m_title);
    // Freeing one leaves the other whole.
    FreeTrackInfo(first);
    EXPECT_STREQ(second->m_title, L"Song");
    FreeTrackInfo(second);
}

} // namespace
