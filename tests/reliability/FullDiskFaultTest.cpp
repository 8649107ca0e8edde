// Writing through the plug-in onto a full disk: runs on the small tmpfs that
// tests/container/full-disk.sh mounts and names in ZEL_FULL_DISK_DIR, and is
// skipped elsewhere. A write that needs room the disk does not have fails
// with ZEL_E_WRITE_FAILED and leaves the file byte-identical and the track's
// answers as before; the object goes on answering, and the same write works
// once there is room again.
#include "FullDisk.h"
#include "FullDiskFolder.h"
#include "NamedCase.h"
#include "SweepTarget.h"
#include "XsqBuilder.h"
#include "ZelXsqDefs.h"
#include <algorithm>

namespace {

using Bytes = CXsqBuilder::Bytes;

const size_t kPage = 4096;

// How the write reaches the plug-in.
enum WriteKind { kById,
    kByRecord };

struct FullDiskCase : CNamedCase<> {
    WriteKind kind;
    size_t tagSize;  // total size of the tag in the file
    size_t fileSize; // room left in its last page decides how the write fails
};

const FullDiskCase kCases[] = {
    // 300 bytes left in the last page: the growth by 924 gets a short write.
    {"ShortWriteById", kById, 100, 3 * kPage - 300},
    {"ShortWriteByRecord", kByRecord, 100, 3 * kPage - 300},
    // The file ends on a page boundary: the first byte of growth is refused.
    {"NoRoomById", kById, 100, 3 * kPage},
    {"NoRoomByRecord", kByRecord, 60, 2 * kPage},
};

class OnFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring root = FullDiskDir();
        if (root.empty())
            GTEST_SKIP() << "no small file system mounted (run through full-disk.sh)";
        ASSERT_TRUE(m_disk.Create(root + L"\\reliability-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(m_counter++), L"song.xsq"));
        m_object = CreatePlugin<ITvxPcObject2>(IID_ITvxPcObject2);
        ASSERT_NE(m_object, nullptr);
        ASSERT_EQ(m_object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&m_file)), S_OK);
    }
    void TearDown() override
    {
        if (m_file)
            m_file->Release();
        if (m_object)
            m_object->Release();
    }

    std::wstring Song() const { return m_disk.File(); }

    HRESULT Write(WriteKind kind, const wchar_t* text)
    {
        CTestBstr title(text);
        if (kind == kByRecord) {
            _ZEL_TRACKINFO record = {};
            record.m_title = title.Get();
            return m_file->PutFileInfo(&record);
        }
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = title.Get();
        return m_file->PutPropertyById(zelProp_title, 1, &value);
    }

    // Title and album, by property and through the track record.
    void ExpectTexts(const wchar_t* title, const wchar_t* album)
    {
        const struct {
            long id;
            const wchar_t* text;
        } rows[] = {{zelProp_title, title}, {zelProp_album, album}};
        for (const auto& row : rows) {
            long count = 0;
            VARIANT* value = nullptr;
            const HRESULT hr = m_file->GetPropertyById(row.id, &count, &value);
            EXPECT_EQ(hr, row.text ? S_OK : ZEL_E_NO_VALUE);
            if (value && row.text) {
                EXPECT_STREQ(value->bstrVal, row.text);
            }
            FreeVariants(value, count);
        }
        _ZEL_TRACKINFO* info = nullptr;
        ASSERT_EQ(m_file->GetFileInfo(&info), S_OK);
        EXPECT_STREQ(info->m_title, title);
        EXPECT_STREQ(info->m_album, album);
        FreeTrackInfo(info);
    }

    HRESULT Open(long flag)
    {
        CTestBstr name(Song());
        return m_file->OpenPcFile(name.Get(), flag);
    }

    static int m_counter;
    CFullDiskFolder m_disk;
    ITvxPcObject2* m_object = nullptr;
    ITvxPcFile* m_file = nullptr;
};

int OnFullDisk::m_counter = 0;

class FullDisk : public OnFullDisk, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, FailedWriteLosesNothingAndTheSameWriteWorksWithRoom)
{
    const FullDiskCase& c = GetParam();
    const CXsqBuilder builder = CXsqBuilder()
                                    .AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old title"))
                                    .AddFrame(CXsqBuilder::AnsiFrame("TALB", "Album"))
                                    .PadTagTo(c.tagSize);
    const size_t payload = c.fileSize - c.tagSize - 96;
    const Bytes before = CXsqBuilder(builder).PayloadPattern(payload).Build();
    ASSERT_EQ(before.size(), c.fileSize);
    WriteAllBytes(Song(), before);
    ASSERT_EQ(Open(zelOpen_readWrite), S_OK);
    m_disk.Fill();

    // With the record the album goes too; neither may reach file or cache.
    EXPECT_EQ(Write(c.kind, L"New title"), ZEL_E_WRITE_FAILED);
    EXPECT_TRUE(ReadAllBytes(Song()) == before) << "the file changed";
    ExpectTexts(L"Old title", L"Album");
    // The track is still open and answers; a second try fails the same way.
    EXPECT_EQ(Write(c.kind, L"New title"), ZEL_E_WRITE_FAILED);
    EXPECT_TRUE(ReadAllBytes(Song()) == before) << "the file changed on the second try";
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);

    // The object keeps answering for the same file.
    CTestBstr name(Song());
    long answer = -1;
    EXPECT_EQ(m_object->CanRead(name.Get(), &answer), S_OK);
    EXPECT_EQ(answer, zelCanRead_readable);
    ASSERT_EQ(Open(zelOpen_readOnly), S_OK);
    ExpectTexts(L"Old title", L"Album");
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);

    // With room again the same write goes through and keeps the data.
    m_disk.Free();
    ASSERT_EQ(Open(zelOpen_readWrite), S_OK);
    EXPECT_EQ(Write(c.kind, L"New title"), S_OK);
    ExpectTexts(L"New title", c.kind == kByRecord ? nullptr : L"Album");
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    const Bytes after = ReadAllBytes(Song());
    ASSERT_EQ(after.size(), before.size() - c.tagSize + 1024);
    EXPECT_TRUE(std::equal(before.begin() + c.tagSize, before.end(), after.begin() + 1024))
        << "headers and audio must follow the new tag unchanged";
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, ::testing::ValuesIn(kCases), CaseName());

TEST_F(OnFullDisk, FullSizeTagIsRewrittenWithoutRoom)
{
    const Bytes before =
        CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Old")).PadTagTo(1024).PayloadPattern(5000).Build();
    WriteAllBytes(Song(), before);
    ASSERT_EQ(Open(zelOpen_readWrite), S_OK);
    m_disk.Fill();
    EXPECT_EQ(Write(kByRecord, L"New"), S_OK);
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    const Bytes after = ReadAllBytes(Song());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 1024, before.end(), after.begin() + 1024));
}

} // namespace
