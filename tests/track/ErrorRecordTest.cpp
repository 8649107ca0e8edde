// The error records the plug-in's failures leave in the machine-wide error
// log: each names the failing function and says what failed, with the path or
// the value involved. Every case uses a path or a value of its own, so lines
// from tests running beside it cannot stand in for its own.
#include "TrackTest.h"

namespace {

// The log is written in the ANSI code page; the texts looked for are ASCII.
bool ErrorLogHas(const std::wstring& text)
{
    const std::string narrow(text.begin(), text.end());
    // The line may have moved on to the old file when the log was full.
    for (const std::wstring& path : {PluginErrorLogPath(), PluginErrorLogPath() + L".bak"}) {
        const Bytes bytes = ReadAllBytes(path);
        if (std::string(bytes.begin(), bytes.end()).find(narrow) != std::string::npos)
            return true;
    }
    return false;
}

#define EXPECT_LOGGED(text) EXPECT_TRUE(ErrorLogHas(text)) << "not in the error log: " << Wide2Utf8(text)

class ErrorRecords : public TrackTest {
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        // Records are written before the failure returns; no file after one
        // means this build's log system writes no error log yet.
        Open(m_dir.File(L"probe.xsq"), zelOpen_readOnly);
        if (GetFileAttributesW(PluginErrorLogPath().c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no error log at " << Wide2Utf8(PluginErrorLogPath());
    }
};

TEST_F(ErrorRecords, FailedOpensNameThePathAndWhatFailed)
{
    const std::wstring missing = m_dir.File(L"missing.xsq");
    EXPECT_EQ(Open(missing, zelOpen_readOnly), ZEL_E_FILE_NOT_FOUND);
    EXPECT_LOGGED(L"[CXsqFringe::OpenPcFile] File is not found. [" + missing + L"]");

    const std::wstring held = MakeFile(L"held.xsq", Tagged("Song", "", ""));
    {
        win::CHandle writer(OpenForeign(held, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
        ASSERT_TRUE(writer.IsValid());
        EXPECT_EQ(Open(held, zelOpen_readWrite), ZEL_E_ACCESS_FAILED);
    }
    EXPECT_LOGGED(L"[CXsqFringe::OpenPcFile] CXsqFile::Open( " + held + L", ReadWrite ) failed. [0x");

    const std::wstring old = MakeFile(L"old.xsq", CXsqBuilder().Version(3, 0));
    EXPECT_EQ(Open(old, zelOpen_readOnly), ZEL_E_ACCESS_FAILED);
    EXPECT_LOGGED(L"[CXsqFringe::OpenPcFile] CXsqFile::GetFileInfo( " + old + L" ) failed. [0x");

    ASSERT_EQ(Open(MakeFile(L"good.xsq", Tagged("Song", "", "")), zelOpen_readOnly), S_OK);
    EXPECT_EQ(Open(old, zelOpen_readOnly), E_UNEXPECTED);
}

// A failed open leaves two records in one call: the container's, then the
// track's. The track's shows the thread's last error, which must still be
// the failed call's own after the first record has been written.
TEST_F(ErrorRecords, RecordAfterAnEarlierOneShowsTheFailedCallsOwnError)
{
    const std::wstring held = MakeFile(L"held-elsewhere.xsq", Tagged("Song", "", ""));
    {
        win::CHandle writer(OpenForeign(held, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
        ASSERT_TRUE(writer.IsValid());
        EXPECT_EQ(Open(held, zelOpen_readWrite), ZEL_E_ACCESS_FAILED);
    }
    EXPECT_LOGGED(L"[CXsqFile::Open] ::CreateFile( " + held + L" ) failed. [0x80070020]");
    EXPECT_LOGGED(L"[CXsqFringe::OpenPcFile] CXsqFile::Open( " + held + L", ReadWrite ) failed. [0x80070020]");

    // No Win32 call fails here: the file opens and reads, its bytes are wrong.
    const std::wstring junk = MakeFile(L"not-a-container.xsq", Bytes(200, 'x'));
    EXPECT_EQ(Open(junk, zelOpen_readOnly), ZEL_E_ACCESS_FAILED);
    EXPECT_LOGGED(L"[CXsqFringe::OpenPcFile] CXsqFile::GetFileInfo( " + junk + L" ) failed. [0x00000000]");
}

TEST_F(ErrorRecords, CanReadRecordsWhatCouldNotBeExamined)
{
    ITvxPcObject* object = nullptr;
    ASSERT_EQ(m_file->QueryInterface(IID_ITvxPcObject, reinterpret_cast<void**>(&object)), S_OK);
    const std::wstring old = MakeFile(L"old.xsq", CXsqBuilder().Version(3, 0));
    const std::wstring missing = m_dir.File(L"gone.mp3");
    long answer = 0;
    CTestBstr oldName(old), missingName(missing);
    EXPECT_EQ(object->CanRead(oldName.Get(), &answer), S_OK);
    EXPECT_EQ(object->CanRead(missingName.Get(), &answer), E_INVALIDARG);
    object->Release();
    EXPECT_LOGGED(L"[CXsqFringe::IsXsqFile] CXsqFile::GetFileInfo( " + old + L" ) failed. [0x80000303]");
    EXPECT_LOGGED(L"[CTvxPcXsq::CanRead] CXsqFringe::IsXsqFile( " + old + L" ) failed. [0x80000303]");
    EXPECT_LOGGED(L"[CTvxPcXsq::CanRead] File is not found. [" + missing + L"]");
}

TEST_F(ErrorRecords, FailedWriteNamesTheFile)
{
    const std::wstring huge = MakeFile(L"huge-record.xsq", Tagged("Song", "", ""));
    ASSERT_TRUE(Extend(huge, 0x100000020ULL));
    ASSERT_EQ(Open(huge, zelOpen_readWrite), S_OK);
    EXPECT_EQ(PutText(zelProp_title, L"New"), ZEL_E_WRITE_FAILED);
    EXPECT_LOGGED(L"[CXsqFringe::PutPropertyById] CXsqFile::PutProperties( " + huge + L" ) failed. [0x");
}

TEST_F(ErrorRecords, SizesThatDoNotFitShowTheirValue)
{
    // Codec 1, stereo, 300000 frames: 13931 s, 2457428400 bytes of PCM.
    CXsqBuilder builder = Tagged("Song", "", "");
    builder.AudioHeader(0x0100222E, 300000);
    const std::wstring path = MakeFile(L"long.xsq", builder);
    // 0x80000123 bytes, shown as a signed number.
    ASSERT_TRUE(Extend(path, 0x80000123ULL));
    ASSERT_EQ(Open(path, zelOpen_readOnly), S_OK);
    EXPECT_EQ(ById(zelProp_pcmDataSize).hr, E_UNEXPECTED);
    EXPECT_LOGGED(L"[CXsqFringe::GetPcmDataSize] PCM data size was too large. [2457428400]");
    EXPECT_EQ(ById(zelProp_fileSize).hr, E_UNEXPECTED);
    EXPECT_LOGGED(L"[CXsqFringe::GetPropertyById] CXsqFile::GetFileSize() failed. [-2147483357]");
}

} // namespace
