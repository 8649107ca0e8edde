/*
 * Makes the files a stress run works on and later tells whether a container came through it
 * intact. The constructor only works out paths; Make writes the files, and MakeContainer notes in
 * m_made the bytes behind each tag it wrote. CheckWhole compares against that note, so it passes
 * only for the shared and separate files, and only once Make has run. The files for CanRead come
 * from one table, which supplies both what goes into each and the answer it must get.
 */
#include "FixtureFiles.h"
#include "StressText.h"
#include "TrackValue.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <algorithm>

namespace {

// What each file given to CanRead holds.
enum class EContent { kValid,
    kNotId3,
    kOlderTag,
    kTooShort,
    kFolder,
    kMissing };

struct CReadabilityRow {
    const wchar_t* name;
    EContent content;
    HRESULT hr;
    long answer;
};

const CReadabilityRow kReadability[] = {
    {L"readable.xsq", EContent::kValid, S_OK, zelCanRead_readable},
    {L"Mixed.XsQ", EContent::kValid, S_OK, zelCanRead_readable},
    {L"plain.xsq", EContent::kNotId3, S_OK, zelCanRead_invalidFile},
    {L"older.xsq", EContent::kOlderTag, S_OK, zelCanRead_notSupported},
    {L"short.xsq", EContent::kTooShort, S_OK, zelCanRead_invalidFile},
    {L"song.mp3", EContent::kValid, S_OK, zelCanRead_notSupported},
    {L"noextension", EContent::kValid, S_OK, zelCanRead_notSupported},
    {L"folder.xsq", EContent::kFolder, S_OK, zelCanRead_notSupported},
    {L"missing.xsq", EContent::kMissing, E_INVALIDARG, zelCanRead_fileNotFound},
};

// One text goes into all three fields, so a new separate file can be described by a single
// expected text for title, artist and album.
CXsqBuilder Container(const std::string& text, unsigned seed)
{
    CXsqBuilder builder;
    builder.AddTagTexts({{zelProp_title, text}, {zelProp_artist, text}, {zelProp_album, text}})
        .PadTagTo(CFixtureFiles::kTagBytes)
        .PayloadPattern(6000, seed);
    return builder;
}

bool WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    const win::CFileHandle owner(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const HANDLE h = owner.Get();
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // An empty vector skips WriteFile and leaves written at 0, which equals its size, so an empty
    // file counts as made.
    const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

bool MakeReadabilityFile(const std::wstring& path, EContent content)
{
    switch (content) {
    case EContent::kValid:
        return Container("Readable", 3).WriteTo(path);
    case EContent::kNotId3:
        return WriteBytes(path, std::vector<unsigned char>(200, 'n'));
    case EContent::kOlderTag:
        return Container("Older", 4).Version(3, 0).WriteTo(path);
    case EContent::kTooShort:
        // Five bytes: the start of an ID3 header, which is ten bytes long.
        return WriteBytes(path, {'I', 'D', '3', 4, 0});
    case EContent::kFolder:
        return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
    case EContent::kMissing:
        // Nothing is made, and success is reported so that Make goes on.
        return true;
    }
    return false;
}

} // namespace

CFixtureFiles::CFixtureFiles(const std::wstring& folder, int separateFiles)
    : m_folder(folder), m_shared(folder + L"\\shared.xsq")
{
    for (int k = 0; k < separateFiles; ++k)
        m_separate.push_back(folder + L"\\separate-" + std::to_wstring(k) + L".xsq");
    const std::wstring canRead = folder + L"\\canread";
    for (const CReadabilityRow& row : kReadability)
        m_readability.push_back({canRead + L"\\" + row.name, row.hr, row.answer});
}

// For k = 2 this is "S2.0". Make stores the same text in UTF-8, and the thread that owns the file
// starts out expecting it, so both must come from here.
std::wstring CFixtureFiles::SeparateInitialText(int k)
{
    return L"S" + std::to_wstring(k) + L".0";
}

bool CFixtureFiles::MakeContainer(const std::wstring& path, const std::string& text, unsigned seed)
{
    const CXsqBuilder builder = Container(text, seed);
    const std::vector<unsigned char> bytes = builder.Build();
    // A tag of another size is refused, as the slice at kTagBytes below would then not start where
    // the tag ends.
    if (builder.TagTotalSize() != kTagBytes || !builder.WriteTo(path))
        return false;
    m_made.push_back({path, std::vector<unsigned char>(bytes.begin() + kTagBytes, bytes.end())});
    return true;
}

bool CFixtureFiles::Make(std::wstring& error)
{
    if (!MakeContainer(m_shared, Utf8(CTrackValue::Initial().Text()), 7)) {
        error = L"cannot make " + m_shared;
        return false;
    }
    for (size_t k = 0; k < m_separate.size(); ++k) {
        // Seeds from 100 up keep the separate files apart from the shared file's 7 and the 3 and 4
        // of the CanRead files.
        if (!MakeContainer(m_separate[k], Utf8(SeparateInitialText(static_cast<int>(k))), 100 + static_cast<unsigned>(k))) {
            error = L"cannot make " + m_separate[k];
            return false;
        }
    }
    CreateDirectoryW((m_folder + L"\\canread").c_str(), nullptr);
    // One index serves both lists: the constructor filled m_readability from kReadability in table
    // order, and that order must stay.
    for (size_t i = 0; i < m_readability.size(); ++i) {
        if (!MakeReadabilityFile(m_readability[i].path, kReadability[i].content)) {
            error = L"cannot make " + m_readability[i].path;
            return false;
        }
    }
    return true;
}

std::string CFixtureFiles::CheckWhole(const std::wstring& path) const
{
    const std::string bytes = ReadWholeFile(path);
    const std::string name = Utf8(path.substr(path.find_last_of(L'\\') + 1));
    // The size is tested first, so that reading bytes 3, 8 and 9 stays within the string.
    if (bytes.size() < kTagBytes || bytes.compare(0, 3, "ID3") != 0 || bytes[3] != 4)
        return name + " does not begin with a version 4 tag";
    // Declared size: bytes 8 and 9, seven bits of the second.
    const size_t declared = static_cast<unsigned char>(bytes[8]) * 128u + (static_cast<unsigned char>(bytes[9]) & 0x7F);
    // The declared size leaves out the ten-byte header. A 1024-byte tag declares 1014, which is 7
    // * 128 + 118, so byte 8 holds 7 and byte 9 holds 118.
    if (declared + 10 != kTagBytes)
        return Format("%s has a tag of %u bytes, not %u", name.c_str(), static_cast<unsigned>(declared + 10),
            static_cast<unsigned>(kTagBytes));
    for (const CMade& made : m_made) {
        if (made.path != path)
            continue;
        const std::string behind = bytes.substr(kTagBytes);
        // The sizes must match before std::equal runs, as it takes no end for the second range.
        // The cast matters where char is signed: a byte 0xFF would be -1 on one side and 255 on
        // the other.
        if (behind.size() != made.behindTag.size() ||
            !std::equal(behind.begin(), behind.end(), made.behindTag.begin(),
                [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
            return name + ": the bytes behind the tag changed";
        return std::string();
    }
    return name + " is not a file of this run";
}
