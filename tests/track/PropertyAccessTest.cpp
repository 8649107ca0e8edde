// Reading properties by identifier and by index: the table, the three levels
// of refusal, the host's own definition check, and absent texts.
#include "NamedCase.h"
#include "TrackTest.h"
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// One expected answer. A non-null text makes it a string row and i4 is not looked at; otherwise i4
// is what gets compared.
struct TableRow {
    long id;
    VARTYPE vt;
    long i4;
    const wchar_t* text;
};

// The size of the fixture file, which the table cannot know.
const long kTheFileSize = -1;

// What each property answers on the fixture, one row per row of the kit's
// table and in its order. A tag text's row gives the text its frame holds
// in the fixture. Default headers: codec 1, mono, index 0x22, 1000 frames;
// secure byte i is i.
const TableRow kExpected[] = {
    {zelProp_duration, VT_I4, 46, nullptr}, // 1000 x 2048 samples = 46439 ms
    {zelProp_formatId, VT_I4, 4, nullptr},
    {zelProp_codecId, VT_I4, 18, nullptr},
    {zelProp_bitRate, VT_I4, 48000, nullptr},
    {zelProp_fileSize, VT_I4, kTheFileSize, nullptr},
    {zelProp_channels, VT_I4, 1, nullptr},
    {zelProp_samplingFrequency, VT_I4, 44100, nullptr},
    {zelProp_srcContentId, VT_BSTR, 0, L"101112131415161718191A1B1C1D1E1F20212223"},
    {zelProp_title, VT_BSTR, 0, L"Song"},
    {zelProp_album, VT_BSTR, 0, L"Album"},
    {zelProp_artist, VT_BSTR, 0, L"Artist"},
    {zelProp_pcmDataSize, VT_I4, 46 * 88200, nullptr},
    {zelProp_srcName, VT_BSTR, 0, L"XSQ"},
};

// The fixture: a frame for each tag text of the table above, in the order
// the plug-in writes them, as ANSI text.
CXsqBuilder ExpectedTexts()
{
    // The outer loop runs over the kit's tag texts, so the frames come in that order even though
    // kExpected lists the album before the artist. A tag text without a row in kExpected gets no
    // frame.
    CXsqBuilder builder;
    for (long order = 0; order < ZelTagTextCount(); ++order) {
        const ZelPropertyInfo* text = ZelTagTextAt(order);
        for (const TableRow& row : kExpected) {
            if (row.id == text->id)
                builder.AddFrame(CXsqBuilder::AnsiFrame(text->frame, Wide2Utf8(row.text)));
        }
    }
    builder.Padding(64).PayloadPattern(3000);
    return builder;
}

// Opens the song read-write for each test. A fatal failure in SetUp keeps the test body from
// running, so the tests can take the open file for granted.
class PropertyAccess : public TrackTest {
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        m_path = MakeFile(L"song.xsq", ExpectedTexts());
        ASSERT_EQ(Open(m_path, zelOpen_readWrite), S_OK);
    }
    std::wstring m_path;
};

TEST_F(PropertyAccess, EveryPropertyByIndexFollowsTheTableAndMatchesById)
{
    // Taken from the disk, so the size is not checked against the track's own answer.
    const long size = static_cast<long>(ReadAllBytes(m_path).size());
    long count = 0;
    ASSERT_EQ(m_file->GetPropertyCount(&count), S_OK);
    ASSERT_EQ(count, ZEL_PROPERTY_COUNT);
    // This has to be fatal: the loop below indexes kExpected with the kit's count and would run
    // past its end if a row were missing.
    ASSERT_EQ(count, static_cast<long>(std::size(kExpected))) << "a property without its row above";
    for (long index = 0; index < count; ++index) {
        const TableRow& row = kExpected[index];
        SCOPED_TRACE(index);
        ASSERT_EQ(row.id, zelPropertyTable[index].id) << "the rows above are in the kit's order";
        EXPECT_EQ(row.vt, zelPropertyTable[index].type);
        // Both ways of asking must give the same answer, including the identifier that goes with
        // the index.
        const PropertyAnswer answers[] = {ByIndex(index), ById(row.id)};
        for (const PropertyAnswer& a : answers) {
            EXPECT_EQ(a.hr, S_OK);
            EXPECT_EQ(a.id, row.id);
            EXPECT_EQ(a.count, 1);
            EXPECT_EQ(a.vt, row.vt);
            if (row.text) {
                EXPECT_EQ(a.text, row.text);
            } else {
                // The marker row is replaced by the size read above. The numbers are whole: a
                // duration of 46439 ms answers 46, and the PCM size is built on those 46 seconds,
                // 46 * 88200 = 4057200.
                EXPECT_EQ(a.i4, row.i4 == kTheFileSize ? size : row.i4);
            }
        }
    }
}

TEST_F(PropertyAccess, IndexOutsideTheTableIsRefusedWithOutputsCleared)
{
    // The first index past the end, negative ones and both ends of the range of long. Testing only
    // the upper bound would let -1 through to the table.
    for (long index : {ZEL_PROPERTY_COUNT, -1L, 100L, LONG_MAX, LONG_MIN}) {
        const PropertyAnswer a = ByIndex(index);
        EXPECT_EQ(a.hr, E_INVALIDARG) << index;
        // PropertyAnswer starts its id and count at -1, so a 0 here is not a default left in
        // place.
        EXPECT_EQ(a.id, 0) << index;
        EXPECT_EQ(a.count, 0) << index;
        EXPECT_TRUE(a.valueNull) << index;
    }
}

struct RefusalCase : CNamedCase<> {
    long id;
    const wchar_t* refuseEnv; // the host's own code for undefined ids, or null
    HRESULT expected;
};

// The host's check comes first, so an id it does not define gets the host's code. Only a defined
// id reaches the plug-in's own ZEL_E_UNSUPPORTED_ID. The rows sit on both edges: 0x10FF and 0x1300
// are refused by the host, while 0x12FF still passes it.
const RefusalCase kRefusals[] = {
    {"UndefinedByHost", 0x2000, nullptr, (HRESULT)0x80041234L},
    {"JustBelowHostRange", 0x10FF, nullptr, (HRESULT)0x80041234L},
    {"JustAboveHostRange", 0x1300, nullptr, (HRESULT)0x80041234L},
    {"Negative", -1, nullptr, (HRESULT)0x80041234L},
    {"HostCodePassedThrough", 0x2000, L"0x80047777", (HRESULT)0x80047777L},
    {"DefinedButNotOurs1105", 0x1105, nullptr, ZEL_E_UNSUPPORTED_ID},
    {"DefinedButNotOurs1200", 0x1200, nullptr, ZEL_E_UNSUPPORTED_ID},
    {"DefinedButNotOurs12FF", 0x12FF, nullptr, ZEL_E_UNSUPPORTED_ID},
};

// The file is open read-write in every case, so ZEL_E_READ_ONLY cannot take the place of the
// expected code.
class PropertyRefusal : public PropertyAccess, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PropertyRefusal, GetAndPutRefuseAtTheRightLevel)
{
    const RefusalCase& c = GetParam();
    // Held by a pointer because only some rows set the variable, and it must stay set until the
    // end of the test, past the if that creates it.
    std::unique_ptr<CScopedEnv> env;
    if (c.refuseEnv)
        env.reset(new CScopedEnv(L"ZEL_HOST_PROPDEF_REFUSE_HR", c.refuseEnv));
    const PropertyAnswer a = ById(c.id);
    EXPECT_EQ(a.hr, c.expected);
    EXPECT_EQ(a.count, 0);
    EXPECT_TRUE(a.valueNull);
    EXPECT_EQ(PutText(c.id, L"Text"), c.expected);
    const Bytes before = ReadAllBytes(m_path);
    // A null value asks for removal, which must pass the same checks as a text and leave the bytes
    // as they were.
    EXPECT_EQ(PutText(c.id, nullptr), c.expected);
    EXPECT_EQ(ReadAllBytes(m_path), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertyRefusal, ::testing::ValuesIn(kRefusals), CaseName());

TEST_F(PropertyAccess, HostObjectThatCannotBeCreatedFailsEveryCheckWithItsCode)
{
    // The same code as the text given to the host in the next line, 0x80040154.
    const HRESULT creation = REGDB_E_CLASSNOTREG;
    CScopedEnv env(L"ZEL_HOST_PROPDEF_CREATE_HR", L"0x80040154");
    EXPECT_EQ(ById(zelProp_duration).hr, creation);
    // Index 8 is the title, the ninth row of the table. The identifier comes from the table
    // itself, so it is answered even though the check that follows fails.
    const PropertyAnswer byIndex = ByIndex(8);
    EXPECT_EQ(byIndex.hr, creation);
    EXPECT_EQ(byIndex.id, zelProp_title) << "the identifier stays after a failure";
    EXPECT_EQ(byIndex.count, 0);
    EXPECT_EQ(PutText(zelProp_title, L"New"), creation);
    // Neither the count nor the track record asks the host.
    long count = 0;
    EXPECT_EQ(m_file->GetPropertyCount(&count), S_OK);
    EXPECT_EQ(Texts().hr, S_OK);
}

TEST_F(PropertyAccess, HostIsAskedAnewForEveryCheck)
{
    // A first successful check gives the plug-in the chance to keep a host object. If it did, the
    // failing creation below would go unnoticed.
    EXPECT_EQ(ById(zelProp_duration).hr, S_OK);
    {
        CScopedEnv env(L"ZEL_HOST_PROPDEF_CREATE_HR", L"0x80004005");
        EXPECT_EQ(ById(zelProp_duration).hr, E_FAIL) << "an earlier host object must not be reused";
    }
    // With the variable's scope ended the check succeeds again, so a failure must not be
    // remembered either.
    EXPECT_EQ(ById(zelProp_duration).hr, S_OK);

    const std::wstring calls = m_dir.File(L"calls.txt");
    // Set only now, so the calls above are not in the list that is compared below.
    CScopedEnv env(L"ZEL_HOST_PROPDEF_CALLS_FILE", calls);
    ById(zelProp_title);
    ByIndex(3);
    ById(0x2000);
    PutText(zelProp_album, L"New album");
    // The duration cannot be written, but the host is asked before that is decided, so its id is
    // expected in the list as well.
    PutText(zelProp_duration, L"x");
    std::ifstream in(Wide2Utf8(calls));
    std::vector<long> asked;
    for (long id; in >> id;)
        asked.push_back(id);
    // One entry for each of the five calls, in their order, refused ones included. ByIndex(3)
    // shows up as the bit rate's id, since the host is asked by identifier.
    const std::vector<long> expected = {zelProp_title, zelProp_bitRate, 0x2000, zelProp_album, zelProp_duration};
    EXPECT_EQ(asked, expected);
}

// A missing frame and a frame with empty text must look the same to the host: no value.
struct AbsentTextCase : CNamedCase<> {
    CXsqBuilder file;
    long absent;
};

// Adds the frames in the order given and leaves all else at the builder's defaults.
CXsqBuilder Frames(std::initializer_list<CXsqBuilder::Frame> frames)
{
    CXsqBuilder builder;
    for (const CXsqBuilder::Frame& f : frames)
        builder.AddFrame(f);
    return builder;
}

// Each row takes away one text and keeps the other two, so that a reader which gives up at the
// first gap is noticed.
const AbsentTextCase kAbsentTexts[] = {
    {"NoTitleFrame", Frames({CXsqBuilder::AnsiFrame("TPE1", "A"), CXsqBuilder::AnsiFrame("TALB", "B")}), zelProp_title},
    {"EmptyAnsiTitle", Frames({CXsqBuilder::AnsiFrame("TIT2", ""), CXsqBuilder::AnsiFrame("TPE1", "A"), CXsqBuilder::AnsiFrame("TALB", "B")}),
        zelProp_title},
    {"EmptyUtf16Title", Frames({CXsqBuilder::Utf16Frame("TIT2", u""), CXsqBuilder::AnsiFrame("TPE1", "A"), CXsqBuilder::AnsiFrame("TALB", "B")}),
        zelProp_title},
    {"NoArtistFrame", Frames({CXsqBuilder::AnsiFrame("TIT2", "T"), CXsqBuilder::AnsiFrame("TALB", "B")}), zelProp_artist},
    {"NoAlbumFrame", Frames({CXsqBuilder::AnsiFrame("TIT2", "T"), CXsqBuilder::AnsiFrame("TPE1", "A")}), zelProp_album},
    {"EmptyUtf16Album", Frames({CXsqBuilder::AnsiFrame("TIT2", "T"), CXsqBuilder::AnsiFrame("TPE1", "A"), CXsqBuilder::Utf16Frame("TALB", u"")}),
        zelProp_album},
};

class AbsentText : public TrackTest, public ::testing::WithParamInterface<AbsentTextCase> {};

TEST_P(AbsentText, IsRefusedWithNoValueWhileTheOthersRead)
{
    const AbsentTextCase& c = GetParam();
    ASSERT_EQ(Open(MakeFile(L"song.xsq", c.file), zelOpen_readOnly), S_OK);
    // With NoArtistFrame, for example, the artist answers ZEL_E_NO_VALUE with count 0, while title
    // and album answer S_OK with count 1.
    for (long id : {zelProp_title, zelProp_artist, zelProp_album}) {
        const PropertyAnswer a = ById(id);
        EXPECT_EQ(a.hr, id == c.absent ? ZEL_E_NO_VALUE : S_OK) << std::hex << id;
        EXPECT_EQ(a.count, id == c.absent ? 0 : 1);
    }
    // The track record shows the absent text as a null string.
    const TrackTexts texts = Texts();
    // The null flags below say something only if the record was handed over, so the test stops
    // here otherwise.
    ASSERT_EQ(texts.hr, S_OK);
    EXPECT_EQ(texts.titleNull, c.absent == zelProp_title);
    EXPECT_EQ(texts.artistNull, c.absent == zelProp_artist);
    EXPECT_EQ(texts.albumNull, c.absent == zelProp_album);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbsentText, ::testing::ValuesIn(kAbsentTexts), CaseName());

TEST_F(PropertyAccess, TextsOfBothEncodingsReadAsUtf16)
{
    // SetUp has already opened song.xsq on this object, so it is closed before another file is
    // opened.
    ASSERT_EQ(m_file->ClosePcFile(), S_OK);
    CXsqBuilder builder = Frames({CXsqBuilder::AnsiFrame("TIT2", "Caf\xE9"), CXsqBuilder::Utf16Frame("TPE1", u"\u65E5\u672C"),
        CXsqBuilder::Utf16Frame("TALB", u"Ab\u00DF")});
    ASSERT_EQ(Open(MakeFile(L"texts.xsq", builder), zelOpen_readOnly), S_OK);
    EXPECT_EQ(ById(zelProp_title).text, L"Caf\u00E9"); // code page 1252
    EXPECT_EQ(ById(zelProp_artist).text, L"\u65E5\u672C");
    EXPECT_EQ(ById(zelProp_album).text, L"Ab\u00DF");
}

TEST_F(PropertyAccess, NullOutPointersAreRefusedAndTheOthersLeftAlone)
{
    // Odd starting values that no call would answer. The pointer made from 7 is only compared,
    // never followed.
    long count = -7, id = -7;
    VARIANT* values = reinterpret_cast<VARIANT*>(7);
    EXPECT_EQ(m_file->GetPropertyCount(nullptr), E_POINTER);
    EXPECT_EQ(m_file->GetPropertyById(zelProp_title, nullptr, &values), E_POINTER);
    EXPECT_EQ(m_file->GetPropertyById(zelProp_title, &count, nullptr), E_POINTER);
    EXPECT_EQ(m_file->GetPropertyByIndex(8, nullptr, &count, &values), E_POINTER);
    EXPECT_EQ(m_file->GetPropertyByIndex(8, &id, nullptr, &values), E_POINTER);
    EXPECT_EQ(m_file->GetPropertyByIndex(8, &id, &count, nullptr), E_POINTER);
    // The null check has to come before any output is cleared. This differs from an index outside
    // the table, where valid pointers are given and the outputs are set to 0.
    EXPECT_EQ(count, -7);
    EXPECT_EQ(id, -7);
    EXPECT_EQ(values, reinterpret_cast<VARIANT*>(7));
}

TEST_F(PropertyAccess, FileSizeIsAskedOfTheOpenFileEachTime)
{
    const long before = ById(zelProp_fileSize).i4;
    // Growing the tag to 1024 bytes moves the audio data: the file grows.
    ASSERT_EQ(PutText(zelProp_title, L"Longer title"), S_OK);
    const long after = ById(zelProp_fileSize).i4;
    // The answer must match the disk while the file is still open, so a size remembered from the
    // open would fail here.
    EXPECT_EQ(after, static_cast<long>(ReadAllBytes(m_path).size()));
    EXPECT_GT(after, before);
}

// Not based on PropertyAccess, because these tests need their file extended before it is opened.
class LargeFile : public TrackTest {};

TEST_F(LargeFile, SizesAboveTheSignedRangeAreRefused)
{
    const std::wstring path = MakeFile(L"large.xsq", Tagged("Big", "", ""));
    // 0x80000010 is 17 above 0x7FFFFFFF, the largest value a VT_I4 can hold. Cast to a long it
    // would come out negative.
    ASSERT_TRUE(Extend(path, 0x80000010ULL)) << "sparse file not possible here";
    ASSERT_EQ(Open(path, zelOpen_readOnly), S_OK);
    EXPECT_EQ(ById(zelProp_fileSize).hr, E_UNEXPECTED);
    // Index 4 is the file size in the table's order.
    EXPECT_EQ(ByIndex(4).hr, E_UNEXPECTED);
    // Starts as a pointer that is not null, so the null expected below shows that the failing call
    // cleared it.
    _ZEL_TRACKINFO* info = reinterpret_cast<_ZEL_TRACKINFO*>(1);
    EXPECT_EQ(m_file->GetFileInfo(&info), E_UNEXPECTED);
    EXPECT_EQ(info, nullptr);
    // Everything else still reads.
    EXPECT_EQ(ById(zelProp_title).text, L"Big");
}

TEST_F(LargeFile, LargestSignedSizeIsAnswered)
{
    const std::wstring path = MakeFile(L"large.xsq", Tagged("Big", "", ""));
    // The other side of the limit: exactly 2147483647 still fits and must not be refused.
    ASSERT_TRUE(Extend(path, 0x7FFFFFFFULL)) << "sparse file not possible here";
    ASSERT_EQ(Open(path, zelOpen_readOnly), S_OK);
    const PropertyAnswer size = ById(zelProp_fileSize);
    EXPECT_EQ(size.hr, S_OK);
    EXPECT_EQ(size.i4, 0x7FFFFFFF);
}

} // namespace
