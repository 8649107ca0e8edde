// Opening, sharing, size and closing of a container file.
#include "ContainerTest.h"
#include <algorithm>

namespace {

// Adds a ready-made small container to the shared fixture. The tests check the HRESULTs of
// CXsqFile calls together with the log text captured in m_records, so the wording and error number
// of a log line are part of the tested behaviour.
class XsqFileAccess : public ContainerTest {
protected:
    // The file carries one TIT2 frame in a tag padded to 100 bytes in total; the return value is
    // its full path.
    std::wstring SmallFile(const std::wstring& name = L"a.xsq")
    {
        return MakeFile(name, CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Hello")).PadTagTo(100));
    }
};

TEST_F(XsqFileAccess, MissingPathFailsWithInvalidArgAndStaysClosed)
{
    CXsqFile file;
    const std::wstring path = m_dir.File(L"missing.xsq");
    EXPECT_EQ(E_INVALIDARG, file.Open(path, true));
    EXPECT_RECORD(m_records, L"File was not found. [" + path + L"]");
    // Still closed: a real file opens afterwards.
    EXPECT_EQ(S_OK, file.Open(SmallFile(), true));
}

TEST_F(XsqFileAccess, SecondOpenFailsAndFirstFileStaysUsable)
{
    const std::wstring first = SmallFile(L"first.xsq");
    // Five bytes cannot be mistaken for the first file, whose tag alone takes 100, so the size
    // read below tells which of the two is open.
    const std::wstring second = MakeFile(L"second.xsq", Bytes(5, 0));
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(first, false));
    EXPECT_EQ(E_UNEXPECTED, file.Open(second, true));
    EXPECT_RECORD(m_records, L"File has already opened.");
    unsigned long size = 0;
    EXPECT_EQ(S_OK, file.GetFileSize(&size));
    EXPECT_EQ(SizeOf(first), size);
}

TEST_F(XsqFileAccess, CloseIsHarmlessWhenClosedAndAllowsReopeningAnotherFile)
{
    CXsqFile file;
    EXPECT_EQ(S_OK, file.Close());
    ASSERT_EQ(S_OK, file.Open(SmallFile(L"one.xsq"), true));
    EXPECT_EQ(S_OK, file.Close());
    EXPECT_EQ(S_OK, file.Close());
    // Seven bytes of value 1 form no tag, yet Open must succeed: it does not judge the content.
    const std::wstring other = MakeFile(L"two.xsq", Bytes(7, 1));
    ASSERT_EQ(S_OK, file.Open(other, false));
    unsigned long size = 0;
    EXPECT_EQ(S_OK, file.GetFileSize(&size));
    EXPECT_EQ(7u, size);
    // Closing an object that is already closed must not log anything either.
    EXPECT_TRUE(m_records.Records().empty()) << DescribeRecords(m_records);
}

TEST_F(XsqFileAccess, EmptyFileHasSizeZero)
{
    CXsqFile file;
    ASSERT_EQ(S_OK, file.Open(MakeFile(L"empty.xsq", Bytes()), true));
    // Starts at a value other than 0, so that the 0 below proves the call stored a result.
    unsigned long size = 12345;
    EXPECT_EQ(S_OK, file.GetFileSize(&size));
    EXPECT_EQ(0u, size);
}

TEST_F(XsqFileAccess, SizeOfClosedFileIsNotObtainable)
{
    CXsqFile file;
    unsigned long size = 0;
    EXPECT_EQ(E_UNEXPECTED, file.GetFileSize(&size));
    // Even on failure the output is overwritten, with the value the Win32 GetFileSize returns for
    // an error.
    EXPECT_EQ(0xFFFFFFFFu, size);
    // The name between the parentheses is empty because no file is open; 0x80070006 is
    // ERROR_INVALID_HANDLE (6) as an HRESULT.
    EXPECT_RECORD(m_records, L"::GetFileSize(  ) failed. [0x80070006]");
}

TEST_F(XsqFileAccess, ReadOnlyAttributeAllowsOnlyReadOnlyOpen)
{
    const std::wstring path = SmallFile();
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        // Root under Wine writes read-only files anyway: nothing to test then.
        CFileHandle probe(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (probe.IsValid()) {
            probe.Reset();
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            GTEST_SKIP() << "this user can write files marked read-only (root under Wine)";
        }
    }
    {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(path, true));
    }
    CXsqFile file;
    EXPECT_EQ(E_UNEXPECTED, file.Open(path, false));
    EXPECT_RECORD(m_records, L"::CreateFile( " + path + L" ) failed. [0x80070005]");
    // The failed open leaves the object closed.
    EXPECT_EQ(S_OK, file.Open(path, true));
    // Windows refuses to delete a file marked read-only, so the mark comes off before the
    // temporary folder is cleaned up.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(XsqFileAccess, FolderPathFailsInCreateFile)
{
    CXsqFile file;
    // A folder gets past the check that gives E_INVALIDARG for a missing path; CreateFile then
    // refuses it with access denied (5).
    EXPECT_EQ(E_UNEXPECTED, file.Open(m_dir.Path(), true));
    EXPECT_RECORD(m_records, L"::CreateFile( " + m_dir.Path() + L" ) failed. [0x80070005]");
}

// While a file is open here, others may read it but nobody may write it.
TEST_F(XsqFileAccess, OthersCanReadButNotWriteWhileOpen)
{
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "opened read-only" : "opened read-write");
        const std::wstring path = SmallFile(readOnly ? L"ro.xsq" : L"rw.xsq");
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(path, readOnly));

        // The reader has to share writing as well: in the read-write round the object already
        // holds write access, and a narrower share mode would make this open fail by itself.
        CFileHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(reader.IsValid()) << GetLastError();

        // This handle and the reader both share reading and writing, so a sharing violation can
        // only come from the share mode CXsqFile used.
        CFileHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer.IsValid());
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());

        // Once closed here, writing is possible again.
        reader.Reset();
        file.Close();
        // Share mode 0 asks for the file exclusively, so this fails if either the reader or the
        // object still holds a handle.
        CFileHandle later(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(later.IsValid());
    }
}

TEST_F(XsqFileAccess, OperationsTraceTheirEntryAndResult)
{
    CXsqFile file;
    file.Open(m_dir.File(L"missing.xsq"), true);
    const std::vector<std::wstring>& lines = m_records.Lines();
    // Compares whole lines, so a changed prefix or suffix counts as missing.
    auto has = [&](const std::wstring& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(L"\x250C CXsqFile::CXsqFile()"));
    EXPECT_TRUE(has(L"\x2514 CXsqFile::CXsqFile()"));
    EXPECT_TRUE(has(L"\x250C CXsqFile::Open()"));
    // The result appears twice, in hexadecimal and as a signed number: E_INVALIDARG is 0x80070057,
    // which is -2147024809 in 32 bits.
    EXPECT_TRUE(has(L"\x2514 CXsqFile::Open() : return 0x80070057 [-2147024809]"));
}

} // namespace
