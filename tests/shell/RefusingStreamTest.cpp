// A stream that refuses one call of a write through the handler: a write, a
// short write, a new size or a commit, at each place the write makes one.
// Commit answers the stream's own reason (a short write as a full disk), and
// the file loses nothing: a read-only stream then reads the old or the new
// texts, and a read-write one leaves the old or the new file byte for byte,
// which the plug-in reads alike.
#include "NamedCase.h"
#include "ShellTest.h"
#include "StreamTap.h"
#include <shlwapi.h>

namespace {

enum class Refused { kWrite,
    kShortWrite,
    kSetSize,
    kCommit };

// Passes every call on but the n-th of one kind, which it refuses once; it
// counts the calls of that kind either way.
class CRefusingStream : public CStreamTap {
public:
    CRefusingStream(IStream* pInner, Refused kind, size_t ulAt) : CStreamTap(pInner), m_kind(kind), m_ulAt(ulAt) {}
    size_t m_ulSeen = 0;

protected:
    HRESULT OnWrite(ULONGLONG ullAt, const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (m_kind == Refused::kWrite && Refuses())
            return STG_E_WRITEFAULT;
        if (m_kind == Refused::kShortWrite && cb > 1 && Refuses())
            return CStreamTap::OnWrite(ullAt, pv, cb / 2, pcbWritten);
        return CStreamTap::OnWrite(ullAt, pv, cb, pcbWritten);
    }
    HRESULT OnSetSize(ULONGLONG ullSize) override
    {
        return m_kind == Refused::kSetSize && Refuses() ? STG_E_WRITEFAULT : CStreamTap::OnSetSize(ullSize);
    }
    HRESULT OnCommit(DWORD flags) override
    {
        return m_kind == Refused::kCommit && Refuses() ? STG_E_WRITEFAULT : CStreamTap::OnCommit(flags);
    }

private:
    bool Refuses() { return ++m_ulSeen == m_ulAt; }

    Refused m_kind;
    size_t m_ulAt;
};

struct RefusalCase : CNamedCase<> {
    Refused kind;
    HRESULT hr;   // what Commit answers
    bool bGrowth; // a short tag, so the audio moves; else a tag rewritten in place
    // A call whose refusal the write gets past (0: none): the journal's
    // record of a rewrite in place, short on room, as on a full disk.
    size_t ulGotPast = 0;
};

const RefusalCase kCases[] = {
    {"WriteOfAGrowth", Refused::kWrite, STG_E_WRITEFAULT, true},
    {"ShortWriteOfAGrowth", Refused::kShortWrite, STG_E_MEDIUMFULL, true},
    {"NewSizeOfAGrowth", Refused::kSetSize, STG_E_WRITEFAULT, true},
    {"CommitOfAGrowth", Refused::kCommit, STG_E_WRITEFAULT, true},
    {"WriteInPlace", Refused::kWrite, STG_E_WRITEFAULT, false},
    {"ShortWriteInPlace", Refused::kShortWrite, STG_E_MEDIUMFULL, false, 1},
    {"CommitInPlace", Refused::kCommit, STG_E_WRITEFAULT, false},
};

class ShellRefusingStream : public ShellTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Sets the title through the handler on a stream that refuses the
    // `ulAt`-th call of the case's kind (0: none); answers Commit's result
    // and how many calls of the kind the write made.
    std::pair<HRESULT, size_t> WriteTitle(const std::wstring& path, size_t ulAt)
    {
        win::CComPtr<IStream> file;
        EXPECT_EQ(S_OK, SHCreateStreamOnFileEx(path.c_str(), kReadWrite, 0, FALSE, nullptr, file.Put()));
        CRefusingStream* tap = new CRefusingStream(file.Get(), GetParam().kind, ulAt);
        win::CComPtr<IStream> stream(tap);
        CShellHandler handler;
        EXPECT_EQ(S_OK, handler.Initialize(stream.Get(), kReadWrite));
        EXPECT_EQ(S_OK, handler.Set("System.Title", L"New title"));
        tap->m_ulSeen = 0;
        const HRESULT hr = handler.Commit();
        return {hr, tap->m_ulSeen};
    }
};

TEST_P(ShellRefusingStream, CommitAnswersTheStreamsReasonAndTheFileIsTheOldOrTheNew)
{
    const RefusalCase& c = GetParam();
    const CXsqBuilder builder = c.bGrowth ? Tagged("Old title", "Artist", "Album").PayloadPattern(150000, 3) :
                                            Tagged("Old title", "Artist", "Album").PadTagTo(1024).PayloadPattern(5000, 3);
    const Bytes oldFile = builder.Build();
    const std::wstring path = MakeFile(L"song.xsq", oldFile);
    const std::pair<HRESULT, size_t> whole = WriteTitle(path, 0);
    ASSERT_EQ(S_OK, whole.first);
    const Bytes newFile = ReadAllBytes(path);
    ASSERT_GT(whole.second, 0u) << "the write made no call of the kind";
    for (size_t at = 1; at <= whole.second; ++at) {
        SCOPED_TRACE("refused call " + std::to_string(at) + " of " + std::to_string(whole.second));
        WriteAllBytes(path, oldFile);
        EXPECT_EQ(at == c.ulGotPast ? S_OK : c.hr, WriteTitle(path, at).first);
        const Bytes left = ReadAllBytes(path);
        std::wstring title = L"(failed)";
        {
            CShellHandler reader;
            EXPECT_EQ(S_OK, reader.Open(path, kRead));
            title = reader.Value("System.Title").text;
        }
        EXPECT_TRUE(ReadAllBytes(path) == left) << "the read-only stream changed the file";
        {
            CShellHandler mender;
            EXPECT_EQ(S_OK, mender.Open(path, kReadWrite));
        }
        const Bytes after = ReadAllBytes(path);
        const bool bOld = after == oldFile, bNew = after == newFile;
        ASSERT_TRUE(bOld || bNew) << "the read-write stream left neither file";
        EXPECT_TRUE(at != c.ulGotPast || bNew) << "the write got past the refusal but left the old file";
        EXPECT_EQ(bNew ? L"New title" : L"Old title", title);
        ASSERT_EQ(S_OK, Open(path, zelOpen_readOnly));
        EXPECT_EQ(bNew ? L"New title" : L"Old title", ById(zelProp_title).text);
        m_file->ClosePcFile();
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, ShellRefusingStream, ::testing::ValuesIn(kCases), CaseName());

} // namespace
