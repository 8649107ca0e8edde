// Opening and closing a track: the two states and what moves between them.
#include "NamedCase.h"
#include "TrackTest.h"

namespace {

class OpenTrack : public TrackTest {};

TEST_F(OpenTrack, SecondOpenIsRefusedAndFirstStaysReadable)
{
    const std::wstring first = MakeFile(L"first.xsq", Tagged("First", "", ""));
    const std::wstring second = MakeFile(L"second.xsq", Tagged("Second", "", ""));
    ASSERT_EQ(Open(first, zelOpen_readOnly), S_OK);
    EXPECT_EQ(Open(second, zelOpen_readOnly), E_UNEXPECTED);
    // A title read after the refusal shows that the failed call neither closed the first file nor
    // replaced its data.
    const PropertyAnswer title = ById(zelProp_title);
    EXPECT_EQ(title.hr, S_OK);
    EXPECT_EQ(title.text, L"First");
}

struct FailedOpenCase : CNamedCase<> {
    Bytes content;
    bool makeFile; // false: no file of that name at all
    long flag;
    HRESULT expected;
};

Bytes ValidBytes()
{
    return CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Song")).Build();
}

// Spoils only the first byte, so the rest of the file, its length included, is the same as in the
// valid one.
Bytes WithoutTag()
{
    Bytes bytes = ValidBytes();
    bytes[0] = 'X';
    return bytes;
}

// Same frame as ValidBytes; the version is what differs.
Bytes Version23()
{
    return CXsqBuilder().Version(3, 0).AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Song")).Build();
}

// Drops the last 40 bytes. The size is unsigned, so the valid file has to be longer than that or
// the subtraction would wrap.
Bytes HeadersCutShort()
{
    Bytes bytes = ValidBytes();
    bytes.resize(bytes.size() - 40);
    return bytes;
}

class FailedOpen : public TrackTest, public ::testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpen, LeavesTrackClosedAndAGoodOpenStillWorks)
{
    const FailedOpenCase& c = GetParam();
    const std::wstring path = m_dir.File(L"bad.xsq");
    // Makes the difference between MissingFile and EmptyFile, whose contents are both empty.
    if (c.makeFile)
        WriteAllBytes(path, c.content);
    EXPECT_EQ(Open(path, c.flag), c.expected);
    // The -1 must survive the call, which shows that a refused call leaves its output untouched.
    long count = -1;
    EXPECT_EQ(m_file->GetPropertyCount(&count), E_UNEXPECTED) << "track must be closed after a failed open";
    EXPECT_EQ(count, -1);
    // The failed open let go of the file: nothing else is kept from opening it for writing.
    if (c.makeFile) {
        // A share mode of 0 asks for sole use, so this open fails while the track still holds a
        // handle of its own.
        win::CHandle writer(OpenForeign(path, GENERIC_READ | GENERIC_WRITE, 0));
        EXPECT_TRUE(writer.IsValid());
    }
    const std::wstring good = MakeFile(L"good.xsq", Tagged("Good", "", ""));
    // The good open repeats the failed one's mode where that was valid; flags such as 0, 3 and -1
    // fall back to read-only.
    ASSERT_EQ(Open(good, c.flag == zelOpen_readWrite ? zelOpen_readWrite : zelOpen_readOnly), S_OK);
    EXPECT_EQ(ById(zelProp_title).text, L"Good");
}

// The flag rows use valid content, so the flag alone can cause E_INVALIDARG; the content rows use
// valid flags for the same reason.
const FailedOpenCase kFailedOpens[] = {
    {"FlagZero", ValidBytes(), true, 0, E_INVALIDARG},
    {"FlagThree", ValidBytes(), true, 3, E_INVALIDARG},
    {"FlagMinusOne", ValidBytes(), true, -1, E_INVALIDARG},
    {"MissingFile", {}, false, zelOpen_readOnly, ZEL_E_FILE_NOT_FOUND},
    {"MissingFileReadWrite", {}, false, zelOpen_readWrite, ZEL_E_FILE_NOT_FOUND},
    {"NoTag", WithoutTag(), true, zelOpen_readOnly, ZEL_E_ACCESS_FAILED},
    {"NoTagReadWrite", WithoutTag(), true, zelOpen_readWrite, ZEL_E_ACCESS_FAILED},
    {"TagVersion23", Version23(), true, zelOpen_readOnly, ZEL_E_ACCESS_FAILED},
    {"HeadersCutShort", HeadersCutShort(), true, zelOpen_readOnly, ZEL_E_ACCESS_FAILED},
    {"EmptyFile", {}, true, zelOpen_readOnly, ZEL_E_ACCESS_FAILED},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailedOpen, ::testing::ValuesIn(kFailedOpens), CaseName());

TEST_F(OpenTrack, NullNameIsRefusedAndTrackStaysClosed)
{
    EXPECT_EQ(m_file->OpenPcFile(nullptr, zelOpen_readOnly), E_POINTER);
    long count = -1;
    EXPECT_EQ(m_file->GetPropertyCount(&count), E_UNEXPECTED);
}

TEST_F(OpenTrack, FolderInPlaceOfFileCannotBeOpened)
{
    // The path exists, so the expected answer is the access failure and not ZEL_E_FILE_NOT_FOUND.
    const std::wstring folder = m_dir.File(L"folder.xsq");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_EQ(Open(folder, zelOpen_readOnly), ZEL_E_ACCESS_FAILED);
}

TEST_F(OpenTrack, CloseIsAllowedInEveryStateAndTwiceInARow)
{
    EXPECT_EQ(m_file->ClosePcFile(), S_OK) << "closing a closed track";
    const std::wstring path = MakeFile(L"song.xsq", Tagged("Song", "", ""));
    ASSERT_EQ(Open(path, zelOpen_readWrite), S_OK);
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    long count = -1;
    EXPECT_EQ(m_file->GetPropertyCount(&count), E_UNEXPECTED);
    // Closed means the handle is gone, not only the state.
    win::CHandle writer(OpenForeign(path, GENERIC_READ | GENERIC_WRITE, 0));
    EXPECT_TRUE(writer.IsValid());
}

TEST_F(OpenTrack, CloseThenOpenAnotherFileReadsTheNewOne)
{
    const std::wstring first = MakeFile(L"first.xsq", Tagged("First", "", ""));
    // The second file has no title on purpose: a leftover of the first would show up as a title
    // instead of ZEL_E_NO_VALUE.
    const std::wstring second = MakeFile(L"second.xsq", Tagged("", "Second artist", ""));
    ASSERT_EQ(Open(first, zelOpen_readOnly), S_OK);
    ASSERT_EQ(m_file->ClosePcFile(), S_OK);
    ASSERT_EQ(Open(second, zelOpen_readOnly), S_OK);
    // Nothing of the first file's cache is left over.
    EXPECT_EQ(ById(zelProp_title).hr, ZEL_E_NO_VALUE);
    EXPECT_EQ(ById(zelProp_artist).text, L"Second artist");
}

TEST_F(OpenTrack, OpenFileIsSharedForReadingOnly)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("Song", "", ""));
    const long flags[] = {zelOpen_readOnly, zelOpen_readWrite};
    for (long flag : flags) {
        ASSERT_EQ(Open(path, flag), S_OK);
        // Sharing writing as well matters for the read-write round, where Windows refuses a reader
        // that does not allow for an existing writer.
        win::CHandle reader(OpenForeign(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
        EXPECT_TRUE(reader.IsValid()) << "flag " << flag;
        // This request shares everything, so what turns it away is the share mode of the track's
        // own handle.
        win::CHandle writer(OpenForeign(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
        EXPECT_FALSE(writer.IsValid()) << "flag " << flag;
        // Without this the next round's open would be refused because the track is still open.
        ASSERT_EQ(m_file->ClosePcFile(), S_OK);
    }
}

TEST_F(OpenTrack, FileHeldOpenForWritingElsewhereIsRefusedInEitherMode)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("Song", "", ""));
    // The outside handle allows others to read and write, so both refusals below come from the
    // track not tolerating a writer. It stays open until the test ends.
    win::CHandle writer(OpenForeign(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
    ASSERT_TRUE(writer.IsValid());
    EXPECT_EQ(Open(path, zelOpen_readOnly), ZEL_E_ACCESS_FAILED);
    EXPECT_EQ(Open(path, zelOpen_readWrite), ZEL_E_ACCESS_FAILED);
    long count = -1;
    EXPECT_EQ(m_file->GetPropertyCount(&count), E_UNEXPECTED);
}

TEST_F(OpenTrack, ReleasingTheObjectClosesAnOpenFile)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("Song", "", ""));
    ASSERT_EQ(Open(path, zelOpen_readWrite), S_OK);
    {
        // Shows first that the file is held, or the success after Release would prove nothing; the
        // block ends the probe handle before that.
        win::CHandle writer(OpenForeign(path, GENERIC_READ | GENERIC_WRITE, 0));
        ASSERT_FALSE(writer.IsValid()) << "the open track should hold the file";
    }
    m_file->Release();
    // The pointer is cleared so that nothing uses or releases the object through it again.
    m_file = nullptr;
    win::CHandle writer(OpenForeign(path, GENERIC_READ | GENERIC_WRITE, 0));
    EXPECT_TRUE(writer.IsValid());
}

TEST_F(OpenTrack, ReadOnlyOpenReadsButRefusesWrites)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("Song", "Artist", "Album"));
    ASSERT_EQ(Open(path, zelOpen_readOnly), S_OK);
    EXPECT_EQ(ById(zelProp_title).text, L"Song");
    EXPECT_EQ(PutText(zelProp_title, L"Other"), ZEL_E_READ_ONLY);
    // Reads again to show that the refused write did not reach the title the track answers with.
    EXPECT_EQ(ById(zelProp_title).text, L"Song");
}

TEST_F(OpenTrack, EveryPerFileCallOnAClosedTrackIsRefusedAndLeavesOutputsAlone)
{
    // Marker values that no call may replace; the pointers are only compared, never followed.
    long count = -7, id = -7;
    VARIANT* values = reinterpret_cast<VARIANT*>(7);
    _ZEL_TRACKINFO* info = reinterpret_cast<_ZEL_TRACKINFO*>(7);
    _ZEL_TRACKINFO record = {};
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(m_file->GetPropertyCount(&count), E_UNEXPECTED);
    EXPECT_EQ(m_file->GetPropertyById(zelProp_duration, &count, &values), E_UNEXPECTED);
    EXPECT_EQ(m_file->GetPropertyByIndex(0, &id, &count, &values), E_UNEXPECTED);
    EXPECT_EQ(m_file->PutPropertyById(zelProp_title, 1, &value), E_UNEXPECTED);
    EXPECT_EQ(m_file->GetFileInfo(&info), E_UNEXPECTED);
    EXPECT_EQ(m_file->PutFileInfo(&record), E_UNEXPECTED);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(id, -7);
    EXPECT_EQ(values, reinterpret_cast<VARIANT*>(7));
    EXPECT_EQ(info, reinterpret_cast<_ZEL_TRACKINFO*>(7));
}

} // namespace
