/*
 * Prepares a set of files and one plug-in object in the requested state, for a test to make calls
 * on. The constructor builds the names, writes the files, keeps a copy of their bytes, creates the
 * object and opens the song if the state asks for it; m_bReady is set last, after all of that
 * worked. ExpectUnchanged then compares files, open state and cached title with that start.
 */
#include "SweepTarget.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include "ZelXsqProperties.h"

namespace {

// Longer than MAX_PATH and than a path component may be; and longer than
// the 32767 characters of any path.
const size_t kTooLong = 2 * MAX_PATH;
const size_t kHuge = 40000;

CXsqBuilder Song()
{
    // A tag shorter than 1024 bytes: any write that got through would move
    // the data and show in the bytes.
    return CXsqBuilder()
        .AddTagTexts({{zelProp_title, "Song"}, {zelProp_artist, "Artist"}, {zelProp_album, "Album"}})
        .Padding(64)
        .PayloadPattern(3000);
}

} // namespace

// Must equal the title Song() writes, because ExpectUnchanged compares the cached title with it.
const wchar_t CSweepTarget::kTitle[] = L"Song";

const char* SweepStateName(SweepState state)
{
    // Indexed by the state, so the order must follow the enumeration.
    static const char* const kNames[] = {"closed", "open read-only", "open read-write"};
    return kNames[state];
}

CSweepTarget::CSweepTarget(SweepState state) : m_state(state)
{
    // The rows must stand in the order of SweepName: the loop appends them, while Name and Path
    // index by the enumerator.
    const struct {
        SweepName name;
        std::wstring leaf;
    } layout[] = {
        {kNameSong, L"song.xsq"},
        {kNameOther, L"other.xsq"},
        {kNameMissing, L"missing.xsq"},
        {kNameEmpty, L""},
        {kNameTooLong, std::wstring(kTooLong, L'x') + L".xsq"},
        {kNameHuge, std::wstring(kHuge, L'y') + L".xsq"},
        {kNameFolder, L"folder.xsq"},
        {kNameGarbage, L"garbage.xsq"},
        {kNameWildcard, L"*.xsq"},
        {kNameOtherType, L"song.mp3"},
    };
    for (const auto& entry : layout) {
        // The empty name stays an empty string instead of becoming the folder's own path.
        m_paths.push_back(entry.name == kNameEmpty ? std::wstring() : m_dir.File(entry.leaf));
        m_names.emplace_back(new CTestBstr(m_paths.back()));
    }
    const std::vector<unsigned char> song = Song().Build();
    // As long as the song, so the two differ in content and not in size.
    std::vector<unsigned char> garbage(song.size(), 0xA5);
    const struct {
        SweepName name;
        const std::vector<unsigned char>* bytes;
    } files[] = {{kNameSong, &song}, {kNameOther, &song}, {kNameGarbage, &garbage}, {kNameOtherType, &song}};
    // Indexed by name like m_paths. Entries without a file stay empty, and ExpectUnchanged skips
    // them.
    m_bytes.resize(m_paths.size());
    for (const auto& file : files) {
        WriteAllBytes(Path(file.name), *file.bytes);
        m_bytes[file.name] = *file.bytes;
    }
    if (!CreateDirectoryW(Path(kNameFolder).c_str(), nullptr))
        return;

    m_object.Reset(CreatePlugin<ITvxPcObject2>(IID_ITvxPcObject2));
    if (!m_object || FAILED(m_object->QueryInterface(IID_ITvxPcFile, m_file.PutVoid())) ||
        FAILED(m_object->QueryInterface(IID_ITvxPcXsq, m_default.PutVoid())))
        return;
    if (state != kStateClosed) {
        const long flag = state == kStateReadOnly ? zelOpen_readOnly : zelOpen_readWrite;
        const HRESULT hr = m_file->OpenPcFile(Name(kNameSong), flag);
        EXPECT_EQ(hr, S_OK) << "opening the fixture";
        if (FAILED(hr))
            return;
    }
    m_bReady = true;
}

BSTR CSweepTarget::Name(SweepName name)
{
    return m_names[name]->Get();
}

const std::wstring& CSweepTarget::Path(SweepName name) const
{
    return m_paths[name];
}

// Needs a target whose setup completed, as it calls through m_file and m_object without testing
// them.
void CSweepTarget::ExpectUnchanged()
{
    for (size_t i = 0; i < m_paths.size(); ++i) {
        if (!m_bytes[i].empty()) {
            EXPECT_TRUE(ReadAllBytes(m_paths[i]) == m_bytes[i]) << "file changed: " << Wide2Utf8(m_paths[i]);
        }
    }
    long count = -1;
    const HRESULT hrCount = m_file->GetPropertyCount(&count);
    // Whether our handle still holds the song: nobody else may write it then.
    const bool bHeld = !win::CFileHandle(CreateFileW(Path(kNameSong).c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr))
                            .IsValid();
    // A closed track has no cached title or open mode to compare, so the checks end here.
    if (m_state == kStateClosed) {
        EXPECT_EQ(hrCount, E_UNEXPECTED) << "the track must still be closed";
        EXPECT_FALSE(bHeld) << "a handle on the song was left open";
        return;
    }
    EXPECT_EQ(hrCount, S_OK) << "the track must still be open";
    EXPECT_EQ(count, ZEL_PROPERTY_COUNT);
    EXPECT_TRUE(bHeld) << "the song is no longer held open";
    long values = 0;
    VARIANT* value = nullptr;
    EXPECT_EQ(m_file->GetPropertyById(zelProp_title, &values, &value), S_OK);
    if (value) {
        EXPECT_EQ(value->vt, VT_BSTR);
        // The empty string stands in when the type is wrong, so bstrVal is read only from a
        // VT_BSTR.
        EXPECT_STREQ(value->vt == VT_BSTR ? value->bstrVal : L"", kTitle) << "the cached title changed";
        FreeVariants(value, values);
    }
    // Read-only and read-write differ in whether the song can be examined
    // beside our handle, which asks nothing of the file's contents.
    long answer = -1;
    EXPECT_EQ(m_object->CanRead(Name(kNameSong), &answer), S_OK);
    EXPECT_EQ(answer, m_state == kStateReadOnly ? zelCanRead_readable : zelCanRead_notSupported)
        << "the open mode changed";
}
