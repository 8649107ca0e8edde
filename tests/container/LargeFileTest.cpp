// Files of 4 GiB or more: the size is taken in full, never cut to 32 bits.
#include "ContainerTest.h"
#include <winioctl.h>

namespace {

// The smallest size that needs a 33rd bit: its low 32 bits are all zero.
const ULONGLONG kFourGiB = 0x100000000ULL;

class LargeFile : public ContainerTest {
protected:
    // A valid container at the start of a sparse file of `size` bytes.
    std::wstring SparseFile(ULONGLONG size)
    {
        const std::wstring path = MakeFile(L"large.xsq", CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Large")).PadTagTo(100).PayloadPattern(4000));
        CFileHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(handle.IsValid());
        DWORD returned = 0;
        // Marking the file sparse before it grows spares the disk from holding the gap. The result
        // is not checked, because what counts is whether the growth below succeeds.
        DeviceIoControl(handle.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        // Stays false when the volume refuses the size. The helper has to return a path and so
        // cannot skip the test itself; each test looks at this flag right after the call.
        m_grown = SetFilePointerEx(handle.Get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(handle.Get());
        return path;
    }

    bool m_grown = false;
};

TEST_F(LargeFile, SizeOfFourGiBOrMoreIsNotObtainable)
{
    // 4 GiB - 1 is 0xFFFFFFFF, the value the Windows GetFileSize also returns for failure, so the
    // limit already starts one byte below 4 GiB.
    for (ULONGLONG size : {kFourGiB - 1, kFourGiB, kFourGiB + 100}) {
        SCOPED_TRACE(size);
        const std::wstring path = SparseFile(size);
        if (!m_grown)
            GTEST_SKIP() << "the file system cannot hold a sparse file of 4 GiB here";
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(path, true));
        unsigned long value = 0;
        // Drops whatever the open wrote, so that the comparison below sees the size query's record
        // alone.
        m_records.Clear();
        EXPECT_EQ(E_UNEXPECTED, file.GetFileSize(&value));
        EXPECT_EQ(0xFFFFFFFFu, value);
        // 0x800700DF is ERROR_FILE_TOO_LARGE (223) as an HRESULT.
        EXPECT_EQ(std::vector<std::wstring>{L"::GetFileSize( " + path + L" ) failed. [0x800700DF]"}, m_records.Records());
    }
}

TEST_F(LargeFile, ReaderSeesTheSizeCappedAndReadsTheFile)
{
    const std::wstring path = SparseFile(kFourGiB + 10);
    if (!m_grown)
        GTEST_SKIP() << "the file system cannot hold a sparse file of 4 GiB here";
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(path, true));
    TagProperties tag;
    AudioHeader audio;
    SecureAudioHeader secure;
    // With only the low 32 bits (10) the file would look too small for its tag.
    EXPECT_EQ(S_OK, file.GetFileInfo(&tag, &audio, &secure)) << DescribeRecords(m_records);
    EXPECT_EQ(L"Large", tag.Text(zelProp_title).m_strText);
    EXPECT_EQ(0x01000000u, audio.m_ulCodecId);
}

TEST_F(LargeFile, RewriteIsRefusedBeforeTouchingTheFile)
{
    const std::wstring path = SparseFile(kFourGiB + 10);
    if (!m_grown)
        GTEST_SKIP() << "the file system cannot hold a sparse file of 4 GiB here";
    Bytes head(8192);
    {
        CFileHandle reader(OpenHandle(path, false));
        DWORD read = 0;
        ASSERT_TRUE(ReadFile(reader.Get(), head.data(), static_cast<DWORD>(head.size()), &read, nullptr));
    }
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(path, false));
    TagProperties values;
    values.Text(zelProp_title).m_strText = L"New";
    values.Text(zelProp_title).m_ulCharCode = 2;
    EXPECT_EQ(E_UNEXPECTED, file.PutProperties(&values));
    EXPECT_EQ(std::vector<std::wstring>{L"File is too large to rewrite its tag. [" + path + L"] [4294967306]"},
        m_records.Records());
    file.Close();

    CFileHandle reader(OpenHandle(path, false));
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(reader.Get(), &size));
    EXPECT_EQ(static_cast<LONGLONG>(kFourGiB + 10), size.QuadPart);
    Bytes after(head.size());
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(reader.Get(), after.data(), static_cast<DWORD>(after.size()), &read, nullptr));
    EXPECT_EQ(head, after);
}

} // namespace
