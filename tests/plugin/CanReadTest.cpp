// CanRead as the host asks it: existence first, then the extension, then the
// content, and a file that cannot be examined is simply not readable.
#include "NamedCase.h"
#include "PluginTest.h"
#include "TestDir.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include <memory>

namespace {

// The answers of CanRead.
const long kReadable = 0x0003;
const long kNotSupported = 0x8000;
const long kFileNotFound = 0xA006;
const long kInvalidFile = 0xD005;

using Bytes = CXsqBuilder::Bytes;

// What a case puts at its path. kNone and kFolder never reach ContentBytes: the test writes
// nothing for the first and creates a directory for the second.
enum Content { kNone,
    kEmpty,
    kValid,
    kNotId3,
    kVersion23,
    kShort,
    kHeadersCutShort,
    kFolder };

// Derives the larger contents from one valid tag with a single TIT2 frame, so each broken one
// differs from the readable file by one defect. kEmpty lands in the default branch and gives no
// bytes, which still creates a file, unlike kNone.
Bytes ContentBytes(Content content)
{
    const CXsqBuilder valid = CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Song"));
    Bytes bytes;
    switch (content) {
    case kValid:
        return valid.Build();
    case kNotId3:
        bytes = valid.Build();
        bytes[0] = 'R';
        bytes[1] = 'I';
        bytes[2] = 'F';
        return bytes;
    case kVersion23:
        return CXsqBuilder(valid).Version(3, 0).Build();
    case kShort:
        // Starts with the right signature but ends after five bytes, inside the ten-byte ID3v2
        // header.
        return Bytes{'I', 'D', '3', 4, 0};
    case kHeadersCutShort:
        bytes = valid.Build();
        // Cuts 20 bytes past the tag's total size, so the tag stays complete and what comes after
        // it ends early. That separates this case from kShort, where the tag header itself is
        // incomplete.
        bytes.resize(valid.TagTotalSize() + 20);
        return bytes;
    default:
        return bytes;
    }
}

struct CanReadCase : CNamedCase<> {
    const wchar_t* file;
    Content content;
    HRESULT hr;
    long answer;
};

// The rows with another extension carry valid content, so only the name can cause their refusal.
const CanReadCase kCases[] = {
    {"ValidFile", L"song.xsq", kValid, S_OK, kReadable},
    {"ExtensionInAnyCase", L"song.XsQ", kValid, S_OK, kReadable},
    {"UpperCaseExtension", L"SONG.XSQ", kValid, S_OK, kReadable},
    {"OtherExtensionIsNotOpened", L"song.mp3", kValid, S_OK, kNotSupported},
    {"NoExtension", L"song", kValid, S_OK, kNotSupported},
    {"XsqNotTheLastExtension", L"song.xsq.bak", kValid, S_OK, kNotSupported},
    {"LongerExtension", L"song.xsqx", kValid, S_OK, kNotSupported},
    // Existence comes before the extension.
    {"MissingXsq", L"missing.xsq", kNone, E_INVALIDARG, kFileNotFound},
    {"MissingMp3", L"missing.mp3", kNone, E_INVALIDARG, kFileNotFound},
    {"NotAnId3Tag", L"song.XsQ", kNotId3, S_OK, kInvalidFile},
    {"ShorterThanATagHeader", L"short.xsq", kShort, S_OK, kInvalidFile},
    {"EmptyFile", L"empty.xsq", kEmpty, S_OK, kInvalidFile},
    // Content that cannot be examined: not readable, but no error of the call.
    {"TagVersion23", L"old.xsq", kVersion23, S_OK, kNotSupported},
    {"HeadersCutShort", L"cut.xsq", kHeadersCutShort, S_OK, kNotSupported},
    {"FolderNamedLikeAFile", L"folder.xsq", kFolder, S_OK, kNotSupported},
};

// Kept apart from the parameterised class below so that the TEST_F cases can use the directory and
// the object without a parameter.
class CanReadObject : public PluginObjectFixture<TempDirTest> {};

class CanRead : public CanReadObject, public ::testing::WithParamInterface<CanReadCase> {};

TEST_P(CanRead, AnswersAsTheFileIs)
{
    const CanReadCase& c = GetParam();
    const std::wstring path = m_dir.File(c.file);
    if (c.content == kFolder)
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    else if (c.content != kNone)
        WriteAllBytes(path, ContentBytes(c.content));
    CTestBstr name(path);
    long answer = -1;
    EXPECT_EQ(m_object->CanRead(name.Get(), &answer), c.hr);
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanRead, ::testing::ValuesIn(kCases), CaseName());

TEST_F(CanReadObject, NullArgumentsAreRefused)
{
    const std::wstring path = m_dir.File(L"song.xsq");
    WriteAllBytes(path, ContentBytes(kValid));
    CTestBstr name(path);
    EXPECT_EQ(m_object->CanRead(name.Get(), nullptr), E_POINTER);
    long answer = -1;
    EXPECT_EQ(m_object->CanRead(nullptr, &answer), E_POINTER);
    // A null name still gets an answer written, beside the error of the call.
    EXPECT_EQ(answer, kNotSupported);
}

TEST_F(CanReadObject, FileHeldOpenForWritingElsewhereIsNotReadable)
{
    const std::wstring path = m_dir.File(L"song.xsq");
    WriteAllBytes(path, ContentBytes(kValid));
    // The writer shares both reading and writing, so its own share mode keeps no reader out. An
    // open that does not share writing fails as long as this handle lives, so it must stay in
    // scope until CanRead has answered.
    const win::CFileHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(writer.Get(), INVALID_HANDLE_VALUE);
    CTestBstr name(path);
    long answer = -1;
    EXPECT_EQ(m_object->CanRead(name.Get(), &answer), S_OK);
    EXPECT_EQ(answer, kNotSupported);
}

// The two files carry different titles, "Open" and "Song". If examining the second file replaced
// the state of the first, the property read at the end would show it.
TEST_F(CanReadObject, LeavesTheOpenFileAlone)
{
    const std::wstring open = m_dir.File(L"open.xsq");
    const std::wstring other = m_dir.File(L"other.xsq");
    WriteAllBytes(open, CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Open")).Build());
    WriteAllBytes(other, ContentBytes(kValid));
    ITvxPcFile* file = nullptr;
    // The per-file interface comes from the same object that answers CanRead, so both calls work
    // on one instance.
    ASSERT_EQ(m_object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&file)), S_OK);
    CTestBstr openName(open), otherName(other);
    ASSERT_EQ(file->OpenPcFile(openName.Get(), 1), S_OK);
    long answer = -1;
    EXPECT_EQ(m_object->CanRead(otherName.Get(), &answer), S_OK);
    EXPECT_EQ(answer, kReadable);
    // The file open read-only here can be examined beside it too.
    EXPECT_EQ(m_object->CanRead(openName.Get(), &answer), S_OK);
    EXPECT_EQ(answer, kReadable);
    long count = 0;
    VARIANT* values = nullptr;
    EXPECT_EQ(file->GetPropertyById(0x1207, &count, &values), S_OK);
    // Stops before the dereference below if no values came back.
    ASSERT_NE(values, nullptr);
    EXPECT_STREQ(values->bstrVal, L"Open");
    FreeVariants(values, count);
    file->Release();
}

TEST_F(CanReadObject, PerFileCallsBeforeAnyOpenGetTheTrackLayersAnswer)
{
    ITvxPcFile* file = nullptr;
    ASSERT_EQ(m_object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&file)), S_OK);
    // -1 shows that the failing call leaves the count as it was. Closing with nothing open
    // succeeds all the same.
    long count = -1;
    EXPECT_EQ(file->GetPropertyCount(&count), E_UNEXPECTED);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(file->ClosePcFile(), S_OK);
    file->Release();
}

} // namespace
