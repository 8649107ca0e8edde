// A file whose last tag write was cut off, as the host meets it: every open
// answers with the values of the file that write makes, a read-only open
// finishes the write when it may, and CanRead never writes.
#include "PendingFile.h"
#include "TrackTest.h"

namespace {

class PendingWrite : public PendingFileTest<TrackTest> {
protected:
    void ExpectFinishedValues()
    {
        EXPECT_EQ(ById(zelProp_title).text, L"Finished");
        // The old artist frame is not carried over: the new tag has none.
        EXPECT_EQ(ById(zelProp_artist).hr, ZEL_E_NO_VALUE);
        EXPECT_EQ(ById(zelProp_fileSize).i4, static_cast<long>(m_files.finished.size()));
        EXPECT_EQ(ById(zelProp_duration).hr, S_OK);
    }
};

TEST_F(PendingWrite, ReadOnlyOpenFinishesTheWrite)
{
    ASSERT_EQ(Open(m_path, zelOpen_readOnly), S_OK);
    ExpectFinishedValues();
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    EXPECT_TRUE(ReadAllBytes(m_path) == m_files.finished);
}

TEST_F(PendingWrite, ReadWriteOpenFinishesTheWriteAndTheNextWriteStartsFromIt)
{
    ASSERT_EQ(Open(m_path, zelOpen_readWrite), S_OK);
    ExpectFinishedValues();
    ASSERT_EQ(PutText(zelProp_title, L"Later"), S_OK);
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    const Bytes after = ReadAllBytes(m_path);
    ASSERT_EQ(after.size(), m_files.finished.size());
    EXPECT_TRUE(std::equal(after.begin() + 1024, after.end(), m_files.finished.begin() + 1024));
}

TEST_F(PendingWrite, CanReadAnswersForTheFinishedFileAndWritesNothing)
{
    ITvxPcObject* object = nullptr;
    ASSERT_EQ(m_file->QueryInterface(IID_ITvxPcObject, reinterpret_cast<void**>(&object)), S_OK);
    CTestBstr name(m_path);
    long answer = 0;
    EXPECT_EQ(object->CanRead(name.Get(), &answer), S_OK);
    EXPECT_EQ(answer, zelCanRead_readable);
    object->Release();
    EXPECT_TRUE(ReadAllBytes(m_path) == m_files.pending);
}

// A file the user marked read-only is not changed, not even to be mended: it
// reads through its journal.
TEST_F(PendingWrite, FileMarkedReadOnlyIsReadThroughItsJournal)
{
    ASSERT_TRUE(SetReadOnly(m_path));
    ASSERT_EQ(Open(m_path, zelOpen_readOnly), S_OK);
    ExpectFinishedValues();
    EXPECT_EQ(PutText(zelProp_title, L"Refused"), ZEL_E_READ_ONLY);
    EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    EXPECT_TRUE(ReadAllBytes(m_path) == m_files.pending);
}

// Windows refuses the read-write open of such a file; Wine running as root
// grants it. Either way the file stays as it is.
TEST_F(PendingWrite, ReadWriteOpenOfAFileMarkedReadOnlyNeverChangesIt)
{
    ASSERT_TRUE(SetReadOnly(m_path));
    const HRESULT hr = Open(m_path, zelOpen_readWrite);
    if (hr == S_OK) {
        ExpectFinishedValues();
        EXPECT_EQ(PutText(zelProp_title, L"Refused"), ZEL_E_READ_ONLY);
        EXPECT_EQ(m_file->ClosePcFile(), S_OK);
    } else {
        EXPECT_EQ(hr, ZEL_E_ACCESS_FAILED);
    }
    EXPECT_TRUE(ReadAllBytes(m_path) == m_files.pending);
}

} // namespace
