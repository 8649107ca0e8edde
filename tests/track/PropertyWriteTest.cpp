// Writing title, album and artist by identifier and through the track record:
// what ends up in the file byte for byte, and that a refused or failed write
// changes neither the file nor what the track answers.
#include "NamedCase.h"
#include "TrackTest.h"
#include "WinVariant.h"
#include <algorithm>
#include <utility>

namespace {

using Frame = CXsqBuilder::Frame;

// The 1024-byte tag the writer puts in front of the moved headers.
Bytes WrittenTag(const std::vector<Frame>& frames)
{
    // The frames are written in the order given, so callers list them as the writer orders them:
    // title, artist, album.
    CXsqBuilder builder;
    for (const Frame& f : frames)
        builder.AddFrame(f);
    return builder.PadTagTo(1024).Tag();
}

Frame Ansi(const char* id, const std::string& text)
{
    return CXsqBuilder::AnsiFrame(id, text);
}

// In the expected tags an ANSI frame is one carried over unchanged from the fixture, a UTF-16
// frame one that the test has put. The exception is the writer's own empty ANSI title.
Frame Utf16(const char* id, const std::u16string& text)
{
    return CXsqBuilder::Utf16Frame(id, text);
}

// The order here is title, artist, album. CRecordTexts takes album before artist, so take care
// when copying values from one to the other.
struct Texts3 {
    // null: the property answers ZEL_E_NO_VALUE.
    const wchar_t* title;
    const wchar_t* artist;
    const wchar_t* album;
};

// Keeps the original bytes and the part behind the old tag, so that a test can state the whole
// expected file. Tests that do not use MakeSong fill in the members they need themselves.
class PropertyWrite : public TrackTest {
protected:
    // A call in each test rather than a SetUp, because the open mode differs from test to test. It
    // must return void, as ASSERT_EQ leaves the function with a plain return.
    void MakeSong(long flag)
    {
        const CXsqBuilder builder = Tagged("Song", "Artist", "Album");
        m_path = MakeFile(L"song.xsq", builder);
        m_original = ReadAllBytes(m_path);
        // All that follows the old tag. A write may move these bytes but must not change them, so
        // they are compared as one block.
        m_tail.assign(m_original.begin() + builder.TagTotalSize(), m_original.end());
        ASSERT_EQ(Open(m_path, flag), S_OK);
    }
    // Asks the open track, so it shows what the host sees without closing the file. Only a null
    // text stands for no value; an empty frame is listed as null too.
    void ExpectTexts(const Texts3& texts)
    {
        const struct {
            long id;
            const wchar_t* text;
        } rows[] = {{zelProp_title, texts.title}, {zelProp_artist, texts.artist}, {zelProp_album, texts.album}};
        for (const auto& row : rows) {
            const PropertyAnswer a = ById(row.id);
            EXPECT_EQ(a.hr, row.text ? S_OK : ZEL_E_NO_VALUE) << std::hex << row.id;
            if (row.text) {
                EXPECT_EQ(a.text, row.text) << std::hex << row.id;
            }
        }
    }
    // Compares the whole file, so its length must be exactly 1024 bytes plus the tail. A leftover
    // byte at the end would fail as well.
    void ExpectTagThenTail(const std::vector<Frame>& frames)
    {
        Bytes expected = WrittenTag(frames);
        expected.insert(expected.end(), m_tail.begin(), m_tail.end());
        EXPECT_EQ(ReadAllBytes(m_path), expected);
    }
    // Checks the bytes and the answers, since a refused write could leave the file alone and still
    // change what the track holds in memory.
    void ExpectUnchanged()
    {
        EXPECT_EQ(ReadAllBytes(m_path), m_original) << "the file must be left as it was";
        ExpectTexts({L"Song", L"Artist", L"Album"});
    }
    // Closing first makes the following answers come from the file and not from what the track
    // kept after the write.
    void Reopen()
    {
        ASSERT_EQ(m_file->ClosePcFile(), S_OK);
        ASSERT_EQ(Open(m_path, zelOpen_readOnly), S_OK);
    }

    std::wstring m_path;
    Bytes m_original;
    Bytes m_tail;
};

// The forms of value a host can pass. kNullPointer passes no VARIANT at all, while kNullBstr
// passes one whose string is null.
enum ValueKind { kBstr,
    kNullBstr,
    kNullPointer,
    kI4,
    kUi4,
    kEmpty }; // VT_EMPTY with `number` as its value word

// The text is used by kBstr only and the number by kI4, kUi4 and kEmpty. The count is passed on as
// it is, even where it makes no sense.
struct WriteCase : CNamedCase<> {
    long id;
    ValueKind kind;
    const wchar_t* text;
    long number;
    long count;
    // What the three texts read as afterwards, and the tag's frames.
    Texts3 after;
    std::vector<Frame> frames;
};

// Calls the interface directly, because the tests need value types and counts that a plain text
// write does not offer.
HRESULT PutValue(ITvxPcFile* file, long id, ValueKind kind, const wchar_t* text, long number, long count)
{
    win::CVariant value;
    switch (kind) {
    case kBstr:
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(text);
        break;
    case kNullBstr:
        value->vt = VT_BSTR;
        value->bstrVal = nullptr;
        break;
    case kNullPointer:
        return file->PutPropertyById(id, count, nullptr);
    case kI4:
        value->vt = VT_I4;
        value->lVal = number;
        break;
    case kUi4:
        value->vt = VT_UI4;
        value->ulVal = static_cast<ULONG>(number);
        break;
    case kEmpty:
        value->vt = VT_EMPTY;
        // A VT_EMPTY value normally carries nothing, but here the value word counts: 0 removes the
        // text, and 5 is refused with E_INVALIDARG.
        value->lVal = number;
        break;
    }
    return file->PutPropertyById(id, count, value.Get());
}

const std::u16string kLong200(200, u'x');

// Only the frame that was written turns into UTF-16; the others keep their ANSI bytes. A removed
// text loses its frame, while an empty string keeps one, yet both read as no value.
const WriteCase kWrites[] = {
    {"TitleText", zelProp_title, kBstr, L"New title", 0, 1, {L"New title", L"Artist", L"Album"},
        {Utf16("TIT2", u"New title"), Ansi("TPE1", "Artist"), Ansi("TALB", "Album")}},
    {"ArtistText", zelProp_artist, kBstr, L"\u65E5\u672C", 0, 1, {L"Song", L"\u65E5\u672C", L"Album"},
        {Ansi("TIT2", "Song"), Utf16("TPE1", u"\u65E5\u672C"), Ansi("TALB", "Album")}},
    {"AlbumText", zelProp_album, kBstr, L"New album", 0, 1, {L"Song", L"Artist", L"New album"},
        {Ansi("TIT2", "Song"), Ansi("TPE1", "Artist"), Utf16("TALB", u"New album")}},
    // Removal does not look at the count.
    {"TitleRemovedByNullValue", zelProp_title, kNullPointer, nullptr, 0, 5, {nullptr, L"Artist", L"Album"},
        {Ansi("TPE1", "Artist"), Ansi("TALB", "Album")}},
    {"TitleRemovedByNullBstr", zelProp_title, kNullBstr, nullptr, 0, 1, {nullptr, L"Artist", L"Album"},
        {Ansi("TPE1", "Artist"), Ansi("TALB", "Album")}},
    {"AlbumRemovedByI4Zero", zelProp_album, kI4, nullptr, 0, 3, {L"Song", L"Artist", nullptr},
        {Ansi("TIT2", "Song"), Ansi("TPE1", "Artist")}},
    {"ArtistRemovedByUi4Zero", zelProp_artist, kUi4, nullptr, 0, 0, {L"Song", nullptr, L"Album"},
        {Ansi("TIT2", "Song"), Ansi("TALB", "Album")}},
    {"AlbumRemovedByEmpty", zelProp_album, kEmpty, nullptr, 0, 2, {L"Song", L"Artist", nullptr},
        {Ansi("TIT2", "Song"), Ansi("TPE1", "Artist")}},
    // An empty string is a frame with no text, which reads as no value.
    {"TitleEmptyBstr", zelProp_title, kBstr, L"", 0, 1, {nullptr, L"Artist", L"Album"},
        {Utf16("TIT2", u""), Ansi("TPE1", "Artist"), Ansi("TALB", "Album")}},
};

class WriteById : public PropertyWrite, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteById, ChangesTheAnswerAndTheFileTagAndKeepsTheAudioBytes)
{
    const WriteCase& c = GetParam();
    MakeSong(zelOpen_readWrite);
    ASSERT_EQ(PutValue(m_file, c.id, c.kind, c.text, c.number, c.count), S_OK);
    // Checked before and after the reopening: first what the track answers from its own state,
    // then what it reads back from the file.
    ExpectTexts(c.after);
    ExpectTagThenTail(c.frames);
    Reopen();
    ExpectTexts(c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteById, ::testing::ValuesIn(kWrites), CaseName());

TEST_F(PropertyWrite, LongTitleIsCutInTheFile)
{
    MakeSong(zelOpen_readWrite);
    ASSERT_EQ(PutText(zelProp_title, std::wstring(200, L'x').c_str()), S_OK);
    // Of the 200 characters the frame keeps the first 62. The cut is not an error, the write
    // answers S_OK, and the two other frames stay whole.
    ExpectTagThenTail({Utf16("TIT2", kLong200.substr(0, 62)), Ansi("TPE1", "Artist"), Ansi("TALB", "Album")});
    Reopen();
    EXPECT_EQ(ById(zelProp_title).text, std::wstring(62, L'x'));
}

// Whatever texts the property table has: each goes into its own frame, as
// UTF-16, and reads back once the file is opened again; a later one stands
// after the earlier ones in the written tag.
TEST_F(PropertyWrite, EveryWritableTextGoesIntoItsFrameAndReadsBack)
{
    MakeSong(zelOpen_readWrite);
    // Keeps what was put for each row, as the tag can only be checked once all writes are done.
    std::vector<std::pair<const ZelPropertyInfo*, std::u16string>> written;
    for (long id : PropertyIds(true)) {
        const ZelPropertyInfo* row = ZelPropertyOf(id);
        // The frame name is used further down to build the expected frame, so a writable text
        // without one stops the test here.
        ASSERT_TRUE(row->frame) << std::hex << id;
        const std::wstring name = row->name;
        // The name makes each text different, so a text that lands in another property's frame is
        // found. The copy goes character by character from wchar_t to char16_t.
        const std::u16string text = u"Written " + std::u16string(name.begin(), name.end());
        // The cast holds because wchar_t is 16 bits wide on Windows, the same as char16_t.
        ASSERT_EQ(PutText(id, reinterpret_cast<const wchar_t*>(text.c_str())), S_OK) << std::hex << id;
        written.push_back({row, text});
    }
    const Bytes file = ReadAllBytes(m_path);
    // The search is limited to the tag, so a match in the audio data cannot count.
    const Bytes tag(file.begin(), file.begin() + 1024);
    std::vector<std::pair<int, size_t>> places; // frame order, where the frame stands
    for (const auto& w : written) {
        const Bytes frame = CXsqBuilder().AddFrame(Utf16(w.first->frame, w.second)).Tag();
        // Skips the ten-byte tag header in front of the frame, because it belongs to this
        // one-frame tag and would not match the header of the written one.
        const auto at = std::search(tag.begin(), tag.end(), frame.begin() + 10, frame.end());
        ASSERT_NE(at, tag.end()) << w.first->frame << " is not in the written tag";
        places.push_back({w.first->frameOrder, static_cast<size_t>(at - tag.begin())});
    }
    // Pairs sort by frame order first, so afterwards the positions have to rise from one entry to
    // the next.
    std::sort(places.begin(), places.end());
    for (size_t i = 1; i < places.size(); ++i)
        EXPECT_GT(places[i].second, places[i - 1].second) << "the frames stand in their order";
    Reopen();
    for (const auto& w : written)
        EXPECT_EQ(ById(w.first->id).text, std::wstring(w.second.begin(), w.second.end())) << w.first->frame;
}

TEST_F(PropertyWrite, SecondWriteKeepsTheFirst)
{
    MakeSong(zelOpen_readWrite);
    ASSERT_EQ(PutText(zelProp_title, L"T2"), S_OK);
    ASSERT_EQ(PutText(zelProp_album, L"B2"), S_OK);
    // The second write has to start from the tag the first one made; starting from the tag read at
    // open would bring back the title "Song".
    ExpectTexts({L"T2", L"Artist", L"B2"});
    // The tag is already 1024 bytes: nothing behind it moves a second time.
    ExpectTagThenTail({Utf16("TIT2", u"T2"), Ansi("TPE1", "Artist"), Utf16("TALB", u"B2")});
}

// There is no text in a row, as the test passes the same one for each case.
struct RefusedWriteCase : CNamedCase<> {
    long flag;
    long id;
    ValueKind kind;
    long number;
    long count;
    HRESULT expected;
};

// The rows fix the order of the checks: the host's definition, the open mode, whether the plug-in
// supports the id, whether the property can be written, then count and value. PcmSizeIsReadOnly
// shows the last step, as its value 7 would otherwise give E_INVALIDARG. Ui4NotZero uses 0x10000,
// whose low 16 bits are zero, so looking at half the value would take it for a removal. CountZero
// is refused for a text, though a removal accepts it.
const RefusedWriteCase kRefusedWrites[] = {
    {"ReadOnlyOpen", zelOpen_readOnly, zelProp_title, kBstr, 0, 1, ZEL_E_READ_ONLY},
    {"ReadOnlyOpenRemoval", zelOpen_readOnly, zelProp_album, kNullPointer, 0, 1, ZEL_E_READ_ONLY},
    {"ReadOnlyOpenReadOnlyProperty", zelOpen_readOnly, zelProp_duration, kBstr, 0, 1, ZEL_E_READ_ONLY},
    {"ReadOnlyOpenUnsupported", zelOpen_readOnly, 0x1105, kBstr, 0, 1, ZEL_E_READ_ONLY},
    // The host's definition is asked before the open mode counts.
    {"ReadOnlyOpenUndefinedId", zelOpen_readOnly, 0x2000, kBstr, 0, 1, (HRESULT)0x80041234L},
    {"DurationIsReadOnly", zelOpen_readWrite, zelProp_duration, kBstr, 0, 1, ZEL_E_READ_ONLY},
    {"SourceNameIsReadOnly", zelOpen_readWrite, zelProp_srcName, kBstr, 0, 1, ZEL_E_READ_ONLY},
    {"ContentIdIsReadOnly", zelOpen_readWrite, zelProp_srcContentId, kNullPointer, 0, 1, ZEL_E_READ_ONLY},
    {"PcmSizeIsReadOnly", zelOpen_readWrite, zelProp_pcmDataSize, kI4, 7, 1, ZEL_E_READ_ONLY},
    {"CountTwo", zelOpen_readWrite, zelProp_title, kBstr, 0, 2, E_INVALIDARG},
    {"CountZero", zelOpen_readWrite, zelProp_artist, kBstr, 0, 0, E_INVALIDARG},
    {"I4Seven", zelOpen_readWrite, zelProp_album, kI4, 7, 1, E_INVALIDARG},
    {"Ui4NotZero", zelOpen_readWrite, zelProp_title, kUi4, 0x10000, 1, E_INVALIDARG},
    {"EmptyWithAValueLeftInIt", zelOpen_readWrite, zelProp_artist, kEmpty, 5, 1, E_INVALIDARG},
    {"UnsupportedId", zelOpen_readWrite, 0x1105, kBstr, 0, 1, ZEL_E_UNSUPPORTED_ID},
    {"UndefinedId", zelOpen_readWrite, 0x2000, kBstr, 0, 1, (HRESULT)0x80041234L},
};

class RefusedWrite : public PropertyWrite, public ::testing::WithParamInterface<RefusedWriteCase> {};

TEST_P(RefusedWrite, LeavesFileAndAnswersAsTheyWere)
{
    const RefusedWriteCase& c = GetParam();
    MakeSong(c.flag);
    EXPECT_EQ(PutValue(m_file, c.id, c.kind, L"Changed", c.number, c.count), c.expected);
    ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedWrite, ::testing::ValuesIn(kRefusedWrites), CaseName());

TEST_F(PropertyWrite, ReadOnlyAttributeKeepsTheFileFromBeingWritten)
{
    const CXsqBuilder builder = Tagged("Song", "Artist", "Album");
    m_path = MakeFile(L"song.xsq", builder);
    m_original = ReadAllBytes(m_path);
    // Set before the open, because the attribute is read at that point.
    ASSERT_TRUE(SetReadOnly(m_path));
    // All texts in this record are null, which on a writable file would remove all three, so a
    // write that slipped through would show.
    _ZEL_TRACKINFO record = {};
    // Windows refuses the read-write open itself; where it goes through (Wine
    // run as root), the attribute read at open refuses every write.
    const HRESULT hr = Open(m_path, zelOpen_readWrite);
    if (hr == S_OK) {
        EXPECT_EQ(PutText(zelProp_title, L"Changed"), ZEL_E_READ_ONLY);
        EXPECT_EQ(PutText(zelProp_album, nullptr), ZEL_E_READ_ONLY);
        EXPECT_EQ(m_file->PutFileInfo(&record), ZEL_E_READ_ONLY);
        EXPECT_EQ(PutText(zelProp_duration, L"1"), ZEL_E_READ_ONLY);
        // After the host's check and before the plug-in's own.
        EXPECT_EQ(PutText(0x1105, L"1"), ZEL_E_READ_ONLY);
        EXPECT_EQ(PutText(0x2000, L"1"), (HRESULT)0x80041234L);
        ExpectUnchanged();
        ASSERT_EQ(m_file->ClosePcFile(), S_OK);
    } else {
        EXPECT_EQ(hr, ZEL_E_ACCESS_FAILED);
    }
    // Reached on both paths, so the read-only open is tested whatever became of the read-write
    // one.
    ASSERT_EQ(Open(m_path, zelOpen_readOnly), S_OK);
    EXPECT_EQ(PutText(zelProp_title, L"Changed"), ZEL_E_READ_ONLY);
    EXPECT_EQ(m_file->PutFileInfo(&record), ZEL_E_READ_ONLY);
    ExpectUnchanged();
}

// A record for PutFileInfo whose strings the test owns.
class CRecordTexts {
public:
    // The record only points to strings held by the members, so this object has to outlive each
    // call that is given the record.
    CRecordTexts(const wchar_t* title, const wchar_t* album, const wchar_t* artist)
        : m_title(title ? SysAllocString(title) : nullptr), m_album(album ? SysAllocString(album) : nullptr), m_artist(artist ? SysAllocString(artist) : nullptr)
    {
        m_record.m_title = m_title.Get();
        m_record.m_album = m_album.Get();
        m_record.m_artist_principal = m_artist.Get();
    }
    _ZEL_TRACKINFO* Get() { return &m_record; }
    // A genre the record carries as well.
    void SetGenre(const wchar_t* genre)
    {
        m_genre.Reset(SysAllocString(genre));
        // The record's pointer is set again after the reset, as the string it pointed to before is
        // no longer held.
        m_record.m_genre = m_genre.Get();
    }

private:
    win::CBstr m_title, m_album, m_artist, m_genre;
    _ZEL_TRACKINFO m_record = {};
};

struct RecordWriteCase : CNamedCase<> {
    const wchar_t* title;
    const wchar_t* album;
    const wchar_t* artist;
    Texts3 after;
    std::vector<Frame> frames;
};

// The record replaces all three texts at once: a null removes the old text instead of keeping it,
// as TitleOnlyRemovesTheOthers shows. An empty string leaves an empty frame behind, which reads as
// no value just the same.
const RecordWriteCase kRecordWrites[] = {
    {"AllThree", L"T", L"B", L"A", {L"T", L"A", L"B"}, {Utf16("TIT2", u"T"), Utf16("TPE1", u"A"), Utf16("TALB", u"B")}},
    {"TitleOnlyRemovesTheOthers", L"T", nullptr, nullptr, {L"T", nullptr, nullptr}, {Utf16("TIT2", u"T")}},
    {"ArtistAndAlbumWithoutTitle", nullptr, L"B", L"A", {nullptr, L"A", L"B"},
        {Utf16("TPE1", u"A"), Utf16("TALB", u"B")}},
    // No frame left: the writer puts an empty ANSI title in.
    {"AllNullWritesThePlaceholderTitle", nullptr, nullptr, nullptr, {nullptr, nullptr, nullptr}, {Ansi("TIT2", "")}},
    {"EmptyStringsStayAsEmptyFrames", L"", L"", L"", {nullptr, nullptr, nullptr},
        {Utf16("TIT2", u""), Utf16("TPE1", u""), Utf16("TALB", u"")}},
};

class WriteByRecord : public PropertyWrite, public ::testing::WithParamInterface<RecordWriteCase> {};

TEST_P(WriteByRecord, SetsAllThreeTextsAtOnce)
{
    const RecordWriteCase& c = GetParam();
    MakeSong(zelOpen_readWrite);
    CRecordTexts record(c.title, c.album, c.artist);
    // Only the three texts are taken from the record.
    record.Get()->m_Size = 0;
    record.Get()->m_duration = 12345;
    record.SetGenre(L"Genre");
    ASSERT_EQ(m_file->PutFileInfo(record.Get()), S_OK);
    ExpectTexts(c.after);
    // The comparison is exact, so a frame for the genre would fail it.
    ExpectTagThenTail(c.frames);
    // The record must show the same gaps as the answers by identifier, with a null string for an
    // empty frame too.
    const TrackTexts texts = Texts();
    EXPECT_EQ(texts.titleNull, c.after.title == nullptr);
    EXPECT_EQ(texts.artistNull, c.after.artist == nullptr);
    EXPECT_EQ(texts.albumNull, c.after.album == nullptr);
    Reopen();
    ExpectTexts(c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteByRecord, ::testing::ValuesIn(kRecordWrites), CaseName());

TEST_F(PropertyWrite, RecordWriteIsRefusedOnReadOnlyOpenAndForNullRecord)
{
    MakeSong(zelOpen_readOnly);
    CRecordTexts record(L"T", L"B", L"A");
    EXPECT_EQ(m_file->PutFileInfo(record.Get()), ZEL_E_READ_ONLY);
    // The file is open read-only here, yet the answer is E_POINTER, so the null record is noticed
    // before the open mode counts.
    EXPECT_EQ(m_file->PutFileInfo(nullptr), E_POINTER);
    ExpectUnchanged();
}

TEST_F(PropertyWrite, RecordWriteDoesNotAskTheHost)
{
    MakeSong(zelOpen_readWrite);
    // With this setting a write by identifier fails with the host's code. It is set after the
    // open, so only the record write is under test.
    CScopedEnv env(L"ZEL_HOST_PROPDEF_CREATE_HR", L"0x80040154");
    CRecordTexts record(L"T", nullptr, nullptr);
    EXPECT_EQ(m_file->PutFileInfo(record.Get()), S_OK);
}

// Head of a file, without reading a sparse file's gigabytes.
Bytes ReadHead(const std::wstring& path, DWORD size)
{
    Bytes head(size);
    win::CHandle file(OpenForeign(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    DWORD got = 0;
    if (file.IsValid())
        ReadFile(file.Get(), head.data(), size, &got, nullptr);
    // Cut to what was really read, so a file shorter than the requested size gives just its own
    // bytes, and a failed open gives none.
    head.resize(got);
    return head;
}

unsigned long long SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. For 0x100000010 the halves are 1 and 0x10.
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(PropertyWrite, FailedWriteKeepsTheAnswersOfBefore)
{
    // The tag writer cannot move the data of a file of 4 GiB or more: a
    // write that fails inside the container, on a file that opens well.
    m_path = MakeFile(L"huge.xsq", Tagged("Song", "Artist", "Album"));
    // 16 bytes above 4 GiB, which is past the writer's limit.
    const unsigned long long size = 0x100000010ULL;
    ASSERT_TRUE(Extend(m_path, size)) << "sparse file not possible here";
    const Bytes head = ReadHead(m_path, 4096);
    ASSERT_EQ(Open(m_path, zelOpen_readWrite), S_OK);
    EXPECT_EQ(PutText(zelProp_title, L"Changed"), ZEL_E_WRITE_FAILED);
    CRecordTexts record(L"T", L"B", L"A");
    // A second failing write, through the record, shows that the first one left the track in a
    // state where it can still be used.
    EXPECT_EQ(m_file->PutFileInfo(record.Get()), ZEL_E_WRITE_FAILED);
    ExpectTexts({L"Song", L"Artist", L"Album"});
    ASSERT_EQ(m_file->ClosePcFile(), S_OK);
    EXPECT_EQ(ReadHead(m_path, 4096), head);
    // The size is compared as well, since the head alone would not show bytes added or lost at the
    // end.
    EXPECT_EQ(SizeOf(m_path), size);
}

} // namespace
