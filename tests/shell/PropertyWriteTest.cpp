// Writes through the handler: SetValue holds a text, Commit writes every one
// set in one write of the file through the plug-in's own tag writer. What it
// wrote is read back by the plug-in and by a fresh handler, the audio behind
// the tag stays as it was, and what cannot be written is refused with the
// file left as it is.
#include "NamedCase.h"
#include "ShellTest.h"
#include <shlwapi.h>

namespace {

// A value to set: a text, none (VT_EMPTY), or a list of texts.
struct Setting {
    // A canonical name from the schema table, spelt exactly as there.
    std::string name;
    std::vector<std::wstring> texts; // empty: VT_EMPTY; one: VT_LPWSTR; more: a list
    // Tells a list of one or of none from a lone text or VT_EMPTY, whose `texts` look the same.
    // Apply goes by this flag before it looks at the number of texts.
    bool bList = false;
};

Setting Text(const std::string& name, const std::wstring& text)
{
    return {name, {text}, false};
}

// Reaches the handler as VT_EMPTY, unlike Text(name, L""), which sends a VT_LPWSTR of no
// characters. Both are expected to leave the file without a value.
Setting Cleared(const std::string& name)
{
    return {name, {}, false};
}

Setting List(const std::string& name, const std::vector<std::wstring>& texts)
{
    return {name, texts, true};
}

struct WriteCase : CNamedCase<> {
    std::vector<Setting> settings;
    HRESULT setResult; // of each SetValue
    // What the plug-in reads back (null: no value).
    const wchar_t* title;
    const wchar_t* artist;
    const wchar_t* album;
};

// These strings must stand before kCases, which keeps pointers from their c_str(): objects of one
// file are initialised in the order they are defined.
const std::wstring kLong(70, L'w');
const std::wstring kLongCut = kLong.substr(0, 62);
// 61 units, then a surrogate pair that the cut at 62 would split.
const std::wstring kPairAtTheCut = std::wstring(61, L'p') + L"\xD83C\xDFB5" + L"tail";
// The pair sits at indexes 61 and 62. Keeping 62 units would leave its first half alone at the
// end, so the whole pair goes and 61 units stay.
const std::wstring kPairCut = kPairAtTheCut.substr(0, 61);

// INPLACE_S_TRUNCATED is a success code: the shortened text is held and Commit still writes it. A
// null among the three texts means the plug-in must report no value there, not an empty one.
const WriteCase kCases[] = {
    {"TitleOnly", {Text("System.Title", L"A New Title")}, S_OK, L"A New Title", L"Old Artist", L"Old Album"},
    {"AllThreeInUnicode",
        {Text("System.Title", L"\u671D\u306E\u6F6E"), Text("System.Music.Artist", L"Caf\u00E9 Ensemble"),
            Text("System.Music.AlbumTitle", L"\u00C5rhus")},
        S_OK, L"\u671D\u306E\u6F6E", L"Caf\u00E9 Ensemble", L"\u00C5rhus"},
    {"ArtistCleared", {Cleared("System.Music.Artist")}, S_OK, L"Old Title", nullptr, L"Old Album"},
    {"EmptyTextIsNoText", {Text("System.Music.AlbumTitle", L"")}, S_OK, L"Old Title", L"Old Artist", nullptr},
    // The shell's artist is a list; the tag holds one text.
    {"ArtistListJoined", {List("System.Music.Artist", {L"First", L"Second"})}, S_OK, L"Old Title", L"First; Second",
        L"Old Album"},
    {"ArtistListOfOne", {List("System.Music.Artist", {L"Only"})}, S_OK, L"Old Title", L"Only", L"Old Album"},
    {"ArtistListEmpty", {List("System.Music.Artist", {})}, S_OK, L"Old Title", nullptr, L"Old Album"},
    {"LongTitleCut", {Text("System.Title", kLong)}, INPLACE_S_TRUNCATED, kLongCut.c_str(), L"Old Artist",
        L"Old Album"},
    {"SurrogatePairNotSplit", {Text("System.Title", kPairAtTheCut)}, INPLACE_S_TRUNCATED,
        kPairCut.c_str(), L"Old Artist", L"Old Album"},
    // The last value set is the one written.
    {"SetTwice", {Text("System.Title", L"First"), Text("System.Title", L"Second")}, S_OK, L"Second", L"Old Artist",
        L"Old Album"},
};

class ShellWrite : public ShellTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    // Sends a lone text or none through Set and builds the vector itself for a list, so that lists
    // of one and of none also arrive as VT_VECTOR.
    HRESULT Apply(CShellHandler& handler, const Setting& s)
    {
        if (!s.bList)
            return handler.Set(s.name, s.texts.empty() ? nullptr : s.texts[0].c_str());
        std::vector<LPWSTR> items;
        for (const std::wstring& t : s.texts)
            items.push_back(const_cast<LPWSTR>(t.c_str()));
        // The PROPVARIANT borrows the strings of `s` and the array of `items`, both of which
        // outlive the call. It must not go to PropVariantClear, which would free memory that did
        // not come from the COM allocator.
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_VECTOR | VT_LPWSTR;
        value.calpwstr.cElems = static_cast<ULONG>(items.size());
        value.calpwstr.pElems = items.data();
        return handler.SetValue(s.name, value);
    }
};

// Checks the null flag apart from the text, because a missing value and an empty text would
// otherwise compare alike. Where null is expected, `text` serves the message alone.
void ExpectText(const wchar_t* expected, bool isNull, const std::wstring& text, const char* what)
{
    if (expected) {
        EXPECT_FALSE(isNull) << what;
        EXPECT_EQ(std::wstring(expected), text) << what;
    } else {
        EXPECT_TRUE(isNull) << what << " is " << Wide2Utf8(text);
    }
}

// Sets the case's values in order, commits once, and then checks the result three ways: the raw
// bytes, the plug-in's reading and that of a second handler.
TEST_P(ShellWrite, PluginAndAFreshHandlerReadWhatCommitWrote)
{
    const WriteCase& c = GetParam();
    // A short tag: the write moves the audio to make room for 1024 bytes.
    const CXsqBuilder old = Tagged("Old Title", "Old Artist", "Old Album").PayloadPattern(200000, 7);
    const std::wstring path = MakeFile(L"song.xsq", old);
    const Bytes before = ReadAllBytes(path);
    {
        // The block ends the handler's life before the bytes are read, since its exclusive stream
        // would keep other opens out.
        CShellHandler handler;
        ASSERT_EQ(S_OK, handler.Open(path, kReadWrite));
        for (const Setting& s : c.settings)
            EXPECT_EQ(c.setResult, Apply(handler, s)) << s.name;
        ASSERT_EQ(S_OK, handler.Commit());
    }
    const Bytes after = ReadAllBytes(path);
    // The new tag takes 1024 bytes in place of the old one: were the old tag 100 bytes long, the
    // file would grow by 924. This has to be an ASSERT, because the std::equal below is given no
    // end for `after` and would run past it if the sizes differed.
    ASSERT_EQ(after.size(), before.size() - old.TagTotalSize() + 1024);
    EXPECT_TRUE(std::equal(before.begin() + old.TagTotalSize(), before.end(), after.begin() + 1024))
        << "the bytes behind the tag changed";

    // This Open is the fixture's and goes through the plug-in; the handler has an Open of its own.
    ASSERT_EQ(S_OK, Open(path, zelOpen_readOnly));
    const TrackTexts texts = Texts();
    ExpectText(c.title, texts.titleNull, texts.title, "title");
    ExpectText(c.artist, texts.artistNull, texts.artist, "artist");
    ExpectText(c.album, texts.albumNull, texts.album, "album");

    CShellHandler fresh;
    ASSERT_EQ(S_OK, fresh.Open(path, kRead));
    // ShellValue has no null flag, so a missing text is compared as an empty one here; the
    // plug-in's check above tells the two apart.
    EXPECT_EQ(c.title ? c.title : L"", fresh.Value("System.Title").text);
    // The artist comes back as a list of at most one text. A joined "First; Second" is a single
    // item and is not split again.
    const std::vector<std::wstring> artist = c.artist ? std::vector<std::wstring>{c.artist} : std::vector<std::wstring>{};
    EXPECT_EQ(artist, fresh.Value("System.Music.Artist").list);
    EXPECT_EQ(c.album ? c.album : L"", fresh.Value("System.Music.AlbumTitle").text);
}

INSTANTIATE_TEST_SUITE_P(Writes, ShellWrite, ::testing::ValuesIn(kCases), CaseName());

// Values that are set show up in GetValue, cut to length, and in the enumeration, while the file
// stays untouched. The handler goes away without a Commit, so what it held is dropped.
TEST_F(ShellTest, ValueSetIsWhatGetValueAnswersBeforeCommit)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("Old", "", ""));
    const Bytes before = ReadAllBytes(path);
    {
        CShellHandler handler;
        ASSERT_EQ(S_OK, handler.Open(path, kReadWrite));
        ASSERT_EQ(INPLACE_S_TRUNCATED, handler.Set("System.Title", kLong.c_str()));
        EXPECT_EQ(kLongCut, handler.Value("System.Title").text);
        ASSERT_EQ(S_OK, handler.Set("System.Music.Artist", L"Someone"));
        EXPECT_EQ(std::vector<std::wstring>{L"Someone"}, handler.Value("System.Music.Artist").list);
        // The file had no artist, yet the key is listed once one is set, in its schema place and
        // not in the order of setting. The album is neither in the file nor set, so it stays out.
        EXPECT_EQ((std::vector<std::string>{"System.Media.Duration", "System.Audio.EncodingBitrate",
                      "System.Audio.ChannelCount", "System.Audio.SampleRate", "System.Title", "System.Music.Artist"}),
            handler.Listed());
    }
    EXPECT_EQ(before, ReadAllBytes(path)) << "SetValue wrote";
}

TEST_F(ShellTest, EachCommitWritesWhatWasSetSinceTheLast)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("One", "Two", "Three"));
    // Another handler's stream on the same file sees what is on disk.
    const auto onDisk = [&] {
        win::CComPtr<IStream> stream;
        // EXPECT and not ASSERT, because the lambda returns a value and a failing ASSERT returns
        // without one.
        EXPECT_EQ(S_OK, SHCreateStreamOnFileEx(path.c_str(), kRead, 0, FALSE, nullptr, stream.Put()));
        CShellHandler reader;
        EXPECT_EQ(S_OK, reader.Initialize(stream.Get(), kRead));
        return reader.Value("System.Title").text + L"/" + reader.Value("System.Music.AlbumTitle").text;
    };
    {
        CShellHandler handler;
        // Denies others writing but not reading, unlike kReadWrite, so that onDisk can open the
        // file while this handler is still alive.
        ASSERT_EQ(S_OK, handler.Open(path, STGM_READWRITE | STGM_SHARE_DENY_WRITE));
        ASSERT_EQ(S_OK, handler.Set("System.Title", L"Uno"));
        ASSERT_EQ(S_OK, handler.Commit());
        EXPECT_EQ(L"Uno/Three", onDisk());
        // Nothing set since: nothing written.
        ASSERT_EQ(S_OK, handler.Commit());
        // Set after two commits, the second of them with nothing to write: the handler must still
        // take new values, and must keep "Uno" when it writes the album.
        ASSERT_EQ(S_OK, handler.Set("System.Music.AlbumTitle", L"Tres"));
        ASSERT_EQ(S_OK, handler.Commit());
        EXPECT_EQ(L"Uno/Tres", onDisk());
    }
    ASSERT_EQ(S_OK, Open(path, zelOpen_readOnly));
    const TrackTexts texts = Texts();
    EXPECT_EQ(L"Uno", texts.title);
    // The artist was not set at all and has to survive both writes.
    EXPECT_EQ(L"Two", texts.artist);
    EXPECT_EQ(L"Tres", texts.album);
}

TEST_F(ShellTest, CommitWithoutChangesWritesNothing)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("T", "A", "B"));
    const Bytes before = ReadAllBytes(path);
    {
        CShellHandler handler;
        ASSERT_EQ(S_OK, handler.Open(path, kReadWrite));
        EXPECT_EQ(S_OK, handler.Commit());
    }
    EXPECT_EQ(before, ReadAllBytes(path));
}

TEST_F(ShellTest, ReadOnlyStreamRefusesCommitAndTheFileStays)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("T", "A", "B"));
    const Bytes before = ReadAllBytes(path);
    CShellHandler handler;
    ASSERT_EQ(S_OK, handler.Open(path, kRead));
    // SetValue merely holds the text, so it succeeds even on a read-only stream; the refusal comes
    // with Commit.
    EXPECT_EQ(S_OK, handler.Set("System.Title", L"Never written"));
    EXPECT_EQ(STG_E_ACCESSDENIED, handler.Commit());
    EXPECT_EQ(before, ReadAllBytes(path));
}

TEST_F(ShellTest, WhatCannotBeWrittenIsRefusedAndNothingIsWritten)
{
    const std::wstring path = MakeFile(L"song.xsq", Tagged("T", "A", "B"));
    const Bytes before = ReadAllBytes(path);
    {
        CShellHandler handler;
        ASSERT_EQ(S_OK, handler.Open(path, kReadWrite));
        // The key decides here: a text is refused for these properties before its content could
        // matter.
        for (const char* name : {"System.Media.Duration", "System.Audio.EncodingBitrate", "System.Audio.ChannelCount",
                 "System.Audio.SampleRate"})
            EXPECT_EQ(STG_E_ACCESSDENIED, handler.Set(name, L"1")) << name;
        PROPERTYKEY size = {};
        ASSERT_EQ(S_OK, PSPropertyKeyFromString(L"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12", &size));
        PROPVARIANT number;
        PropVariantInit(&number);
        // `number` is still VT_EMPTY at this point, so even clearing an unknown key is refused.
        EXPECT_EQ(STG_E_ACCESSDENIED, handler.Store()->SetValue(size, number));
        number.vt = VT_UI4;
        number.ulVal = 7;
        // A writable key with a type that is not a text gives another error than a key that cannot
        // be written. The title held so far must stay, as the next line checks.
        EXPECT_EQ(E_INVALIDARG, handler.SetValue("System.Title", number));
        EXPECT_EQ(L"T", handler.Value("System.Title").text);
        // The refused values left nothing pending, so this succeeds without a write.
        EXPECT_EQ(S_OK, handler.Commit());
    }
    EXPECT_EQ(before, ReadAllBytes(path));
}

} // namespace
