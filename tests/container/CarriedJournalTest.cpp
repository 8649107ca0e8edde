// A journal rightly left alone (the file's first bytes changed since it was
// written) is from then on data of the file. A later write that happens to
// put back the tag its record holds would leave a file that ends with that
// journal exactly where its sizes point and begins with its new tag: the next
// open would take it for its own and cut the file. Such a write is refused
// and the file left as it is; any other write goes through, and the file it
// makes is not touched by the next open. For each kind of journal, in both
// layouts (tests/common/DocumentedJournal).
#include "ContainerTest.h"
#include "DocumentedJournal.h"
#include "NamedCase.h"
#include "WriteJournal.h"
#include <cstring>

namespace {

namespace DJ = DocumentedJournal;

struct CarriedCase : CNamedCase<> {
    unsigned version;
    size_t tagTotal;
    size_t payload; // 0: the file is all tag
    size_t chunks;  // moved before the tag was written
};

const CarriedCase kCarriedCases[] = {
    {"Growth", 2, 100, 200000, 4},
    {"Rewrite", 2, 1024, 3000, 0},
    {"TagOnlyFile", 2, 60, 0, 0},
    {"PreviousLayoutGrowth", 1, 100, 200000, 4},
    {"PreviousLayoutRewrite", 1, 1024, 3000, 0},
    {"PreviousLayoutTagOnlyFile", 1, 60, 0, 0},
};

TagProperties Title(const std::wstring& title)
{
    TagProperties values;
    values.Text(zelProp_title).m_strText = title;
    values.Text(zelProp_title).m_ulCharCode = kCharCodeUtf16;
    return values;
}

class CarriedJournal : public ContainerTest, public ::testing::WithParamInterface<CarriedCase> {
protected:
    // The write cut off after its tag went out, then one letter of that tag
    // changed by another program: the journal no longer matches the file.
    void SetUp() override
    {
        const CarriedCase& c = GetParam();
        DJ::Write w;
        w.oldFile = TitledFile("Before", c.tagTotal, c.payload, 6);
        w.oldTagSize = c.tagTotal;
        w.newTag = CXsqBuilder().AddFrame(CXsqBuilder::Utf16Frame("TIT2", u"Stale")).PadTagTo(1024).Tag();
        w.version = c.version;
        ASSERT_EQ(c.chunks, DJ::ChunkCount(w));
        m_tag = w.newTag;
        m_changed = DJ::Pending(w, {c.chunks, false, true});
        m_changed[22] ^= 0x01; // the first letter of the tag's title
        m_path = MakeFile(L"carried.xsq", m_changed);
        ASSERT_EQ(CWriteJournal::kNone, JournalStateOf(m_path));
    }

    HRESULT Put(const std::wstring& title)
    {
        CXsqFile file;
        const HRESULT hr = file.Open(m_path, false);
        const TagProperties values = Title(title);
        return SUCCEEDED(hr) ? file.PutProperties(&values) : hr;
    }

    Bytes m_tag, m_changed;
    std::wstring m_path;
};

TEST_P(CarriedJournal, WriteThatWouldBringItBackIsRefused)
{
    // The plug-in writes this very tag for that title.
    {
        const std::wstring probe = MakeFile(L"probe.xsq", CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "x")).PayloadPattern(100));
        CXsqFile file;
        ASSERT_EQ(S_OK, file.Open(probe, false));
        const TagProperties values = Title(L"Stale");
        ASSERT_EQ(S_OK, file.PutProperties(&values));
        file.Close();
        const Bytes written = ReadAllBytes(probe);
        ASSERT_TRUE(std::equal(m_tag.begin(), m_tag.end(), written.begin()));
    }
    m_records.Clear();
    EXPECT_EQ(E_FAIL, Put(L"Stale"));
    EXPECT_RECORD(m_records, L"Written, the file would end with what reads as an interrupted write; it is left as it is. [" + m_path + L"]");
    EXPECT_TRUE(ReadAllBytes(m_path) == m_changed) << "the refused write changed the file";
    {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(m_path, false));
    }
    EXPECT_TRUE(ReadAllBytes(m_path) == m_changed) << "the open after it changed the file";
}

TEST_P(CarriedJournal, AnyOtherWriteGoesThroughAndStays)
{
    ASSERT_EQ(S_OK, Put(L"Fresh")) << DescribeRecords(m_records);
    const Bytes written = ReadAllBytes(m_path);
    ASSERT_EQ(m_changed.size(), written.size());
    EXPECT_TRUE(std::equal(m_changed.begin() + 1024, m_changed.end(), written.begin() + 1024));
    EXPECT_EQ(CWriteJournal::kNone, JournalStateOf(m_path));
    {
        CXsqFile file;
        EXPECT_EQ(S_OK, file.Open(m_path, false));
    }
    EXPECT_TRUE(ReadAllBytes(m_path) == written) << "the open after a finished write changed the file";
}

INSTANTIATE_TEST_SUITE_P(Journals, CarriedJournal, ::testing::ValuesIn(kCarriedCases), CaseName());

// Two more ways back, found by the fuzz driver: a rewrite cut off before its
// tag went out, then a byte of the tag's padding changed (or taken out, the
// declared size with it), then a write of the old title, which makes the
// journal's old first bytes again (and, for the byte taken out, moves the
// data back by it, to where the journal's sizes point). Refused as well;
// another title is written and stays.
class CarriedJournalBack : public ContainerTest {};

TEST_F(CarriedJournalBack, WriteOfTheOldTagIsRefusedToo)
{
    for (unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        DJ::Write w;
        w.oldFile = TitledFile("Before", 1024, 3000, 6);
        w.oldTagSize = 1024;
        w.newTag = CXsqBuilder().AddFrame(CXsqBuilder::Utf16Frame("TIT2", u"Stale")).PadTagTo(1024).Tag();
        w.version = version;
        const Bytes pending = DJ::Pending(w, {0, false, false});
        Bytes changed = pending, shortened = pending;
        ASSERT_EQ(0, changed[1000]);
        changed[1000] = 0x55;
        shortened.erase(shortened.begin() + 1000);
        ASSERT_EQ(0x76, shortened[9]);
        shortened[9] -= 1;
        const struct {
            const char* what;
            const Bytes& carrying;
            const char* title;
            bool bRefused;
        } cases[] = {
            {"a padding byte changed, the old title", changed, "Before", true},
            {"a padding byte taken out, the old title", shortened, "Before", true},
            {"a padding byte taken out, another title", shortened, "After", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::wstring path = MakeFile(L"back.xsq", c.carrying);
            ASSERT_EQ(CWriteJournal::kNone, JournalStateOf(path));
            m_records.Clear();
            {
                CXsqFile file;
                ASSERT_EQ(S_OK, file.Open(path, false));
                TagProperties values;
                values.Text(zelProp_title).m_strText = std::wstring(c.title, c.title + std::strlen(c.title));
                values.Text(zelProp_title).m_ulCharCode = kCharCodeAnsi;
                EXPECT_EQ(c.bRefused ? E_FAIL : S_OK, file.PutProperties(&values));
            }
            const Bytes written = ReadAllBytes(path);
            if (c.bRefused) {
                EXPECT_TRUE(written == c.carrying) << "the refused write changed the file";
                EXPECT_RECORD(m_records, L"Written, the file would end with what reads as an interrupted write; it is "
                                         L"left as it is. [" +
                        path + L"]");
            } else {
                EXPECT_TRUE(std::equal(w.oldFile.begin(), w.oldFile.begin() + 10, written.begin()));
            }
            {
                CXsqFile file;
                EXPECT_EQ(S_OK, file.Open(path, false));
            }
            EXPECT_TRUE(ReadAllBytes(path) == written) << "the open after the write changed the file";
        }
    }
}

} // namespace
