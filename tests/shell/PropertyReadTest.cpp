// What the handler answers for files of the builder: each property the file
// has under its key of the shell's schema, in the form the shell takes it,
// and VT_EMPTY for what it does not have; GetCount and GetAt list only those
// it has; which keys may be written; and reading changes nothing.
#include "NamedCase.h"
#include "ShellTest.h"
#include <map>

namespace {

// A value as one line: "text T", "list [A]", "ui4 N", "ui8 N", "empty".
std::string Shown(const ShellValue& v)
{
    // The result is looked at before the type: a refused GetValue can leave VT_EMPTY behind, and
    // without this check it would pass for "empty" in a case that expects no value.
    if (FAILED(v.hr))
        return "failed " + std::to_string(v.hr);
    switch (v.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_LPWSTR:
        return "text " + Wide2Utf8(v.text);
    case VT_VECTOR | VT_LPWSTR: {
        std::string items;
        for (const std::wstring& item : v.list)
            items += (items.empty() ? "" : ", ") + Wide2Utf8(item);
        return "list [" + items + "]";
    }
    case VT_UI4:
        return "ui4 " + std::to_string(v.number);
    case VT_UI8:
        return "ui8 " + std::to_string(v.number);
    // An unforeseen type becomes its number, which matches no expected text, so the failure
    // message shows what the handler answered instead.
    default:
        return "vt " + std::to_string(v.vt);
    }
}

using Expected = std::map<std::string, std::string>;

// The first string of each entry goes to the base class, the rest to these members in order.
// `build` is a plain function pointer, so the lambdas given for it must capture nothing; each call
// makes a new builder.
struct ReadCase : CNamedCase<> {
    CXsqBuilder (*build)();
    Expected values;
};

// 10000 frames of 1024 samples: 232.2 s; of 2048: 464.4 s. The shell gets
// the whole seconds the plug-in reports, in 100-ns units.
const ReadCase kCases[] = {
    {"Utf16TextsCodec0",
        [] { return CXsqBuilder().AddTexts(u"Morning Tide", u"The Harbour Lights", u"Coastal").AudioHeader(0x00002030, 10000).PayloadPattern(500); },
        {{"System.Title", "text Morning Tide"}, {"System.Music.Artist", "list [The Harbour Lights]"},
            {"System.Music.AlbumTitle", "text Coastal"}, {"System.Media.Duration", "ui8 2320000000"},
            {"System.Audio.EncodingBitrate", "ui4 132000"}, {"System.Audio.ChannelCount", "ui4 2"},
            {"System.Audio.SampleRate", "ui4 44100"}}},
    {"AnsiTitleCodec1Mono",
        [] { return CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Caf\xE9")).AudioHeader(0x01002422, 10000); },
        {{"System.Title", "text Caf\xC3\xA9"}, {"System.Music.Artist", "empty"}, {"System.Music.AlbumTitle", "empty"},
            {"System.Media.Duration", "ui8 4640000000"}, {"System.Audio.EncodingBitrate", "ui4 48000"},
            {"System.Audio.ChannelCount", "ui4 1"}, {"System.Audio.SampleRate", "ui4 44100"}}},
    // Frames that hold no text are no value, as for the plug-in.
    {"EmptyFramesAndOnlyPadding",
        [] {
            // 44 frames of 2048 samples are 90112 samples, at 44100 Hz 2.04 s; the whole seconds
            // are 2, hence 20000000 units of 100 ns.
            return CXsqBuilder()
                .AddFrame(CXsqBuilder::AnsiFrame("TIT2", ""))
                .AddFrame(CXsqBuilder::Utf16Frame("TPE1", u""))
                .Padding(40)
                .AudioHeader(0x0100222E, 44);
        },
        {{"System.Title", "empty"}, {"System.Music.Artist", "empty"}, {"System.Music.AlbumTitle", "empty"},
            {"System.Media.Duration", "ui8 20000000"}, {"System.Audio.EncodingBitrate", "ui4 64000"},
            {"System.Audio.ChannelCount", "ui4 2"}, {"System.Audio.SampleRate", "ui4 44100"}}},
    // Values the plug-in cannot derive (it fails them) are absent, not errors.
    {"UnknownCodec",
        [] { return CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TALB", "Only album")).AudioHeader(0x05002018, 10000); },
        {{"System.Title", "empty"}, {"System.Music.Artist", "empty"}, {"System.Music.AlbumTitle", "text Only album"},
            {"System.Media.Duration", "empty"}, {"System.Audio.EncodingBitrate", "empty"},
            {"System.Audio.ChannelCount", "empty"}, {"System.Audio.SampleRate", "ui4 44100"}}},
    {"OtherSamplingField",
        [] { return CXsqBuilder().AddTexts(u"T", u"A", u"B").AudioHeader(0x01001422, 10000); },
        {{"System.Title", "text T"}, {"System.Music.Artist", "list [A]"}, {"System.Music.AlbumTitle", "text B"},
            {"System.Media.Duration", "empty"}, {"System.Audio.EncodingBitrate", "ui4 48000"},
            {"System.Audio.ChannelCount", "ui4 1"}, {"System.Audio.SampleRate", "ui4 44100"}}},
};

// ShellTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ShellRead : public ShellTest, public ::testing::WithParamInterface<ReadCase> {};

// Reads one file through two handlers in turn, one per open mode, and expects the same answers
// from both. The bytes are taken before the first handler and compared after the last.
TEST_P(ShellRead, EveryPropertyInItsShellFormAndOnlyThoseTheFileHasListed)
{
    const ReadCase& c = GetParam();
    const std::wstring path = MakeFile(L"song.xsq", c.build());
    const Bytes before = ReadAllBytes(path);
    for (const DWORD mode : {kRead, kReadWrite}) {
        // The handler lives inside the loop body, so its stream is released before the next open
        // and before the bytes are read again. The kReadWrite stream shares the file with nobody
        // and would block both.
        CShellHandler handler;
        ASSERT_EQ(S_OK, handler.Open(path, mode));
        std::vector<std::string> present;
        for (const std::string& name : SchemaNames()) {
            const ShellValue value = handler.Value(name);
            // `at` throws for a name the case leaves out, so a case has to give every schema name,
            // with "empty" for a value the file lacks. A key added to the schema table needs an
            // entry in each case.
            EXPECT_EQ(c.values.at(name), Shown(value)) << name << (mode == kRead ? " (read)" : " (read-write)");
            // Collected in schema order. For UnknownCodec this leaves System.Audio.SampleRate,
            // then System.Music.AlbumTitle.
            if (value.vt != VT_EMPTY)
                present.push_back(name);
        }
        // Comparing vectors checks the order of GetAt as well as its contents.
        EXPECT_EQ(present, handler.Listed());
    }
    EXPECT_EQ(before, ReadAllBytes(path)) << "reading changed the file";
}

// gtest wants parameter names that are unique and made of letters, digits and underscores, so the
// strings that open the cases have to keep to that.
INSTANTIATE_TEST_SUITE_P(Files, ShellRead, ::testing::ValuesIn(kCases), CaseName());

TEST_F(ShellTest, KeysOutsideTheTableReadAsEmpty)
{
    CShellHandler handler;
    ASSERT_EQ(S_OK, handler.Open(MakeFile(L"song.xsq", Tagged("T", "A", "B")), kRead));
    // System.Size and System.Music.Genre: the file browser has those itself, or the file has none.
    for (const wchar_t* text : {L"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12", L"{56A3372E-CE9C-11D2-9F0E-006097C686F6} 11"}) {
        PROPERTYKEY key = {};
        ASSERT_EQ(S_OK, PSPropertyKeyFromString(text, &key));
        win::CPropVariant value;
        // A key the handler does not know is a success with VT_EMPTY, the same answer as a known
        // key without a value.
        EXPECT_EQ(S_OK, handler.Store()->GetValue(key, value.Put()));
        EXPECT_EQ(VT_EMPTY, value.Get()->vt);
    }
}

TEST_F(ShellTest, TheThreeTextsAreWritableAndNothingElse)
{
    CShellHandler handler;
    // The stream is read-only on purpose: whether a property is writable is answered by key, not
    // by the mode of the stream. A write on such a stream is refused later, by Commit.
    ASSERT_EQ(S_OK, handler.Open(MakeFile(L"song.xsq", Tagged("T", "A", "B")), kRead));
    win::CComPtr<IPropertyStoreCapabilities> caps;
    ASSERT_EQ(S_OK, handler.Store()->QueryInterface(IID_IPropertyStoreCapabilities, caps.PutVoid()));
    // S_FALSE is a success code too, so the exact result has to be compared; SUCCEEDED would hold
    // for both answers.
    const std::map<std::string, HRESULT> expected = {{"System.Title", S_OK}, {"System.Music.Artist", S_OK},
        {"System.Music.AlbumTitle", S_OK}, {"System.Media.Duration", S_FALSE},
        {"System.Audio.EncodingBitrate", S_FALSE}, {"System.Audio.ChannelCount", S_FALSE},
        {"System.Audio.SampleRate", S_FALSE}};
    for (const auto& e : expected)
        EXPECT_EQ(e.second, caps->IsPropertyWritable(SchemaKey(e.first))) << e.first;
    PROPERTYKEY size = {};
    ASSERT_EQ(S_OK, PSPropertyKeyFromString(L"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12", &size));
    EXPECT_EQ(S_FALSE, caps->IsPropertyWritable(size));
}

TEST_F(ShellTest, GetAtPastTheLastPropertyIsRefused)
{
    CShellHandler handler;
    ASSERT_EQ(S_OK, handler.Open(MakeFile(L"song.xsq", Tagged("T", "", "")), kRead));
    DWORD count = 0;
    // The count is asked for rather than written down, since the audio properties add to the
    // title. Valid indexes run from 0 to count - 1, so `count` itself is the first one past the
    // end.
    ASSERT_EQ(S_OK, handler.Store()->GetCount(&count));
    PROPERTYKEY key = {};
    EXPECT_EQ(E_INVALIDARG, handler.Store()->GetAt(count, &key));
    EXPECT_EQ(E_POINTER, handler.Store()->GetCount(nullptr));
    EXPECT_EQ(E_POINTER, handler.Store()->GetValue(SchemaKey("System.Title"), nullptr));
}

} // namespace
