// Faults of the file itself, as a host meets them: the file held by another
// opener that shares no reading (or no writing), and the file deleted, made
// read-only, replaced or cut short between CanRead and OpenPcFile. Each gives
// a clear result, loses nothing, and the same plug-in object goes on
// answering afterwards.
#include "NamedCase.h"
#include "SweepTarget.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <memory>

namespace {

using Bytes = CXsqBuilder::Bytes;

Bytes SongBytes(const char* title)
{
    return CXsqBuilder()
        .AddFrame(CXsqBuilder::AnsiFrame("TIT2", title))
        .AddFrame(CXsqBuilder::AnsiFrame("TPE1", "Artist"))
        .Padding(32)
        .PayloadPattern(4000)
        .Build();
}

class FileFault : public TempDirTest {
protected:
    void SetUp() override
    {
        m_object = CreatePlugin<ITvxPcObject2>(IID_ITvxPcObject2);
        ASSERT_NE(m_object, nullptr);
        ASSERT_EQ(m_object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&m_file)), S_OK);
        m_path = m_dir.File(L"song.xsq");
        m_original = SongBytes("Song");
        WriteAllBytes(m_path, m_original);
    }
    void TearDown() override
    {
        if (m_file)
            m_file->Release();
        if (m_object)
            m_object->Release();
        SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    long CanRead(const std::wstring& path, HRESULT expected = S_OK)
    {
        CTestBstr name(path);
        long answer = -1;
        EXPECT_EQ(m_object->CanRead(name.Get(), &answer), expected);
        return answer;
    }
    HRESULT Open(const std::wstring& path, long flag)
    {
        CTestBstr name(path);
        return m_file->OpenPcFile(name.Get(), flag);
    }
    std::wstring Title()
    {
        long count = 0;
        VARIANT* value = nullptr;
        const HRESULT hr = m_file->GetPropertyById(zelProp_title, &count, &value);
        std::wstring text = hr == S_OK && value && value->vt == VT_BSTR ? value->bstrVal : L"<none>";
        FreeVariants(value, count);
        return text;
    }
    HRESULT PutTitle(const wchar_t* text)
    {
        CTestBstr title(text);
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = title.Get();
        return m_file->PutPropertyById(zelProp_title, 1, &value);
    }
    bool TrackClosed()
    {
        long count = -1;
        return m_file->GetPropertyCount(&count) == E_UNEXPECTED;
    }
    // The object that met the fault still reads, opens, writes and closes a
    // good file, and lets go of it.
    void ExpectStillAnswering()
    {
        const std::wstring good = m_dir.File(L"good.xsq");
        WriteAllBytes(good, SongBytes("Good"));
        EXPECT_EQ(CanRead(good), zelCanRead_readable);
        ASSERT_EQ(Open(good, zelOpen_readWrite), S_OK);
        EXPECT_EQ(Title(), L"Good");
        EXPECT_EQ(PutTitle(L"Again"), S_OK);
        EXPECT_EQ(Title(), L"Again");
        EXPECT_EQ(m_file->ClosePcFile(), S_OK);
        EXPECT_TRUE(win::CFileHandle(CreateFileW(good.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                         nullptr))
                        .IsValid());
    }

    ITvxPcObject2* m_object = nullptr;
    ITvxPcFile* m_file = nullptr;
    std::wstring m_path;
    Bytes m_original;
};

// Another program holding the file, and what each of our opens gets.
struct HolderCase : CNamedCase<> {
    DWORD access;
    DWORD share;
    long canRead;
    HRESULT readOnly;
    HRESULT readWrite;
};

const HolderCase kHolders[] = {
    // No read sharing: nothing of ours can open it.
    {"ReaderSharingNothing", GENERIC_READ, 0, zelCanRead_notSupported, ZEL_E_ACCESS_FAILED, ZEL_E_ACCESS_FAILED},
    {"WriterSharingNothing", GENERIC_WRITE, 0, zelCanRead_notSupported, ZEL_E_ACCESS_FAILED, ZEL_E_ACCESS_FAILED},
    {"ReaderWriterSharingNothing", GENERIC_READ | GENERIC_WRITE, 0, zelCanRead_notSupported, ZEL_E_ACCESS_FAILED,
        ZEL_E_ACCESS_FAILED},
    {"WriterSharingReading", GENERIC_WRITE, FILE_SHARE_READ, zelCanRead_notSupported, ZEL_E_ACCESS_FAILED,
        ZEL_E_ACCESS_FAILED},
    // Read sharing without write sharing: reading works, writing does not.
    {"ReaderSharingReading", GENERIC_READ, FILE_SHARE_READ, zelCanRead_readable, S_OK, ZEL_E_ACCESS_FAILED},
    // A reader that lets others write is no obstacle.
    {"ReaderSharingAll", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, zelCanRead_readable, S_OK, S_OK},
};

class HeldElsewhere : public FileFault, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HeldElsewhere, GivesAClearAnswerAndWorksOnceLetGo)
{
    const HolderCase& c = GetParam();
    {
        const win::CFileHandle holder(CreateFileW(m_path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.IsValid());
        EXPECT_EQ(CanRead(m_path), c.canRead);
        const struct {
            long flag;
            HRESULT expected;
        } opens[] = {{zelOpen_readOnly, c.readOnly}, {zelOpen_readWrite, c.readWrite}};
        for (const auto& o : opens) {
            SCOPED_TRACE(o.flag);
            EXPECT_EQ(Open(m_path, o.flag), o.expected);
            if (o.expected == S_OK) {
                EXPECT_EQ(Title(), L"Song");
                EXPECT_EQ(m_file->ClosePcFile(), S_OK);
            }
            EXPECT_TRUE(TrackClosed());
        }
        ExpectStillAnswering();
    }
    EXPECT_EQ(ReadAllBytes(m_path), m_original) << "the held file must be left as it was";
    // Let go, the same file opens and takes a write.
    EXPECT_EQ(CanRead(m_path), zelCanRead_readable);
    ASSERT_EQ(Open(m_path, zelOpen_readWrite), S_OK);
    EXPECT_EQ(PutTitle(L"After"), S_OK);
    EXPECT_EQ(Title(), L"After");
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldElsewhere, ::testing::ValuesIn(kHolders), CaseName());

// What happens to the file after CanRead said yes and before the host opens it.
enum Change { kDeleted,
    kMadeReadOnly,
    kReplacedByFolder,
    kCutShort,
    kReplacedByOtherContent };

struct ChangeCase : CNamedCase<> {
    Change change;
    long flag;
    HRESULT expected;
};

const ChangeCase kChanges[] = {
    {"DeletedReadOnly", kDeleted, zelOpen_readOnly, ZEL_E_FILE_NOT_FOUND},
    {"DeletedReadWrite", kDeleted, zelOpen_readWrite, ZEL_E_FILE_NOT_FOUND},
    {"MadeReadOnlyThenReadOnlyOpen", kMadeReadOnly, zelOpen_readOnly, S_OK},
    // Windows refuses the write access; Wine run as root grants it, and then
    // the attribute read at open refuses the writes (checked below).
    {"MadeReadOnlyThenReadWriteOpen", kMadeReadOnly, zelOpen_readWrite, ZEL_E_ACCESS_FAILED},
    {"ReplacedByFolderReadOnly", kReplacedByFolder, zelOpen_readOnly, ZEL_E_ACCESS_FAILED},
    {"ReplacedByFolderReadWrite", kReplacedByFolder, zelOpen_readWrite, ZEL_E_ACCESS_FAILED},
    {"CutShortReadOnly", kCutShort, zelOpen_readOnly, ZEL_E_ACCESS_FAILED},
    {"CutShortReadWrite", kCutShort, zelOpen_readWrite, ZEL_E_ACCESS_FAILED},
    {"ReplacedByOtherContentReadWrite", kReplacedByOtherContent, zelOpen_readWrite, ZEL_E_ACCESS_FAILED},
};

class ChangedAfterCanRead : public FileFault, public ::testing::WithParamInterface<ChangeCase> {
protected:
    // Makes the change and returns the bytes the file must keep (none: gone).
    std::unique_ptr<Bytes> Apply(Change change)
    {
        std::unique_ptr<Bytes> kept(new Bytes(m_original));
        switch (change) {
        case kDeleted:
            EXPECT_TRUE(DeleteFileW(m_path.c_str()));
            kept.reset();
            break;
        case kMadeReadOnly:
            EXPECT_TRUE(SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
            break;
        case kReplacedByFolder:
            EXPECT_TRUE(DeleteFileW(m_path.c_str()));
            EXPECT_TRUE(CreateDirectoryW(m_path.c_str(), nullptr));
            kept.reset();
            break;
        case kCutShort:
            kept->resize(5);
            WriteAllBytes(m_path, *kept);
            break;
        case kReplacedByOtherContent:
            kept->assign(m_original.size(), 0x4D);
            WriteAllBytes(m_path, *kept);
            break;
        }
        return kept;
    }
};

TEST_P(ChangedAfterCanRead, OpenGivesAClearResultAndLosesNothing)
{
    const ChangeCase& c = GetParam();
    ASSERT_EQ(CanRead(m_path), zelCanRead_readable);
    const std::unique_ptr<Bytes> kept = Apply(c.change);
    const HRESULT hr = Open(m_path, c.flag);
    if (c.change == kMadeReadOnly && c.flag == zelOpen_readWrite && hr == S_OK) {
        EXPECT_EQ(PutTitle(L"Changed"), ZEL_E_READ_ONLY);
        _ZEL_TRACKINFO record = {};
        EXPECT_EQ(m_file->PutFileInfo(&record), ZEL_E_READ_ONLY);
    } else {
        EXPECT_EQ(hr, c.expected);
    }
    if (hr == S_OK) {
        EXPECT_EQ(Title(), L"Song");
        EXPECT_EQ(PutTitle(L"Changed"), ZEL_E_READ_ONLY);
        EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    }
    EXPECT_TRUE(TrackClosed());
    if (kept) {
        EXPECT_EQ(ReadAllBytes(m_path), *kept) << "the file must be left as it was";
    } else if (c.change == kDeleted) {
        EXPECT_FALSE(FileExists(m_path)) << "no file may be made in place of the missing one";
    } else {
        const DWORD attributes = GetFileAttributesW(m_path.c_str());
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            << "the folder must stay a folder";
    }
    ExpectStillAnswering();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedAfterCanRead, ::testing::ValuesIn(kChanges), CaseName());

TEST_F(FileFault, OpenFileCanBeNeitherDeletedNorRenamedNorReplaced)
{
    // While we hold the file, nothing else takes it from under a write.
    ASSERT_EQ(Open(m_path, zelOpen_readWrite), S_OK);
    const std::wstring other = m_dir.File(L"other.xsq");
    WriteAllBytes(other, SongBytes("Other"));
    EXPECT_FALSE(DeleteFileW(m_path.c_str()));
    EXPECT_FALSE(MoveFileW(m_path.c_str(), m_dir.File(L"moved.xsq").c_str()));
    EXPECT_FALSE(MoveFileExW(other.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(PutTitle(L"Written"), S_OK);
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    ASSERT_EQ(Open(m_path, zelOpen_readOnly), S_OK);
    EXPECT_EQ(Title(), L"Written");
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
}

} // namespace
