// Power cuts during writes through the handler. Its stream is the only way
// to the file, so the changes are taken at the stream: a tap records every
// write, new size and commit (IStream::Commit is the stream's flush) on the
// way to a real file stream. A write through the handler makes exactly the
// changes the plug-in's write of the same texts makes through its handle,
// flush for flush, with one more commit at its end; and every state a power
// cut may leave of them (PowerCuts.h) reads through a read-only stream as
// the old or the new file and becomes one of them, byte for byte, through a
// read-write one. Whether the stream's commit reaches the disk is the
// stream's affair: Wine's file stream does not flush (docs/shell.md).
#include "ContainerTest.h"
#include "PowerCuts.h"
#include "NamedCase.h"
#include "ShellHandler.h"
#include "StreamTap.h"
#include "WriteCutter.h"
#include <cstdio>
#include <shlwapi.h>

namespace {

// Keeps what goes through it, as the write cutter keeps a handle's changes.
class CRecordingStream : public CStreamTap {
public:
    using CStreamTap::CStreamTap;
    std::vector<CRecordedChange> m_changes;

protected:
    HRESULT OnWrite(ULONGLONG ullAt, const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        ULONG written = 0;
        const HRESULT hr = Inner()->Write(pv, cb, &written);
        const unsigned char* p = static_cast<const unsigned char*>(pv);
        if (SUCCEEDED(hr))
            m_changes.push_back({CRecordedChange::kWrite, ullAt, std::vector<unsigned char>(p, p + written)});
        if (pcbWritten)
            *pcbWritten = written;
        return hr;
    }
    HRESULT OnSetSize(ULONGLONG ullSize) override
    {
        const HRESULT hr = CStreamTap::OnSetSize(ullSize);
        if (SUCCEEDED(hr))
            m_changes.push_back({CRecordedChange::kSetEnd, ullSize, {}});
        return hr;
    }
    HRESULT OnCommit(DWORD flags) override
    {
        const HRESULT hr = CStreamTap::OnCommit(flags);
        if (SUCCEEDED(hr))
            m_changes.push_back({CRecordedChange::kFlush, 0, {}});
        return hr;
    }
};

struct CutCase : CNamedCase<> {
    size_t tagTotal;
    size_t payload;
    CPowerCuts::Options options;
};

const CutCase kCases[] = {
    // Three chunks of 64 KiB and a short fourth; a move of one short chunk.
    {"GrowthOfSmallestChunks", 500, (192u << 10) + 2000, {10, 2, 11}},
    {"GrowthOfOneShortChunk", 300, 3000, {12, 3, 12}},
    {"RewriteInPlace", 1024, 200000, {12, 3, 13}},
};

std::string Describe(const CRecordedChange& c)
{
    const char* kinds[] = {"write", "set end", "flush"};
    return std::string(kinds[c.kind]) + " at " + std::to_string(c.ullAt) + " of " + std::to_string(c.data.size());
}

class ShellPowerCut : public TempDirTest, public ::testing::WithParamInterface<CutCase> {
protected:
    const std::wstring kNewTitle = L"New title";

    // The plug-in's own write of the same title, through a handle.
    std::vector<CRecordedChange> ThroughThePlugin(const std::wstring& path)
    {
        CWriteCutter cutter;
        CXsqFile file;
        TagProperties values;
        {
            EXPECT_EQ(S_OK, file.Open(path, false));
            AudioHeader audio;
            SecureAudioHeader secure;
            EXPECT_EQ(S_OK, file.GetFileInfo(&values, &audio, &secure));
        }
        values.Text(zelProp_title) = {kNewTitle, kCharCodeUtf16};
        cutter.Record();
        EXPECT_EQ(S_OK, file.PutProperties(&values));
        cutter.Off();
        file.Close();
        return cutter.Recorded();
    }

    std::vector<CRecordedChange> ThroughTheHandler(const std::wstring& path)
    {
        win::CComPtr<IStream> file;
        EXPECT_EQ(S_OK, SHCreateStreamOnFileEx(path.c_str(), kReadWrite, 0, FALSE, nullptr, file.Put()));
        CRecordingStream* tap = new CRecordingStream(file.Get());
        win::CComPtr<IStream> stream(tap);
        {
            CShellHandler handler;
            EXPECT_EQ(S_OK, handler.Initialize(stream.Get(), kReadWrite));
            EXPECT_EQ(S_OK, handler.Set("System.Title", kNewTitle.c_str()));
            tap->m_changes.clear();
            EXPECT_EQ(S_OK, handler.Commit());
        }
        return tap->m_changes;
    }
};

TEST_P(ShellPowerCut, TheHandlersChangesAreThePluginsAndEveryStateRecoversToTheOldOrTheNewFile)
{
    const CutCase& c = GetParam();
    const Bytes oldFile = TitledFile("Old title", c.tagTotal, c.payload, 9);
    const std::wstring path = m_dir.File(L"power.xsq");
    WriteAllBytes(path, oldFile);
    const std::vector<CRecordedChange> byPlugin = ThroughThePlugin(path);
    const Bytes newFile = ReadAllBytes(path);
    WriteAllBytes(path, oldFile);
    const std::vector<CRecordedChange> byHandler = ThroughTheHandler(path);
    ASSERT_TRUE(ReadAllBytes(path) == newFile) << "the handler's write made another file";

    // The same changes, and one commit more at the end.
    ASSERT_EQ(byPlugin.size() + 1, byHandler.size());
    for (size_t i = 0; i < byPlugin.size(); ++i) {
        const bool same = byPlugin[i].kind == byHandler[i].kind && byPlugin[i].ullAt == byHandler[i].ullAt &&
            byPlugin[i].data == byHandler[i].data;
        ASSERT_TRUE(same) << "change " << i + 1 << ": the plug-in's " << Describe(byPlugin[i]) << ", the handler's "
                          << Describe(byHandler[i]);
    }
    EXPECT_EQ(CRecordedChange::kFlush, byHandler.back().kind);

    const CPowerCuts cuts(oldFile, byHandler, c.options);
    size_t states = 0, damaged = 0, newFiles = 0;
    std::vector<std::string> failures;
    cuts.ForEachState([](size_t) { return true; }, [&](const std::string& what, const FileBytes& state) {
        ++states;
        WriteAllBytes(path, state);
        std::wstring title = L"(failed)";
        {
            CShellHandler reader;
            if (SUCCEEDED(reader.Open(path, kRead)))
                title = reader.Value("System.Title").text;
        }
        const bool untouched = ReadAllBytes(path) == state;
        HRESULT hr = E_FAIL;
        {
            CShellHandler mender;
            hr = mender.Open(path, kReadWrite);
        }
        const Bytes after = ReadAllBytes(path);
        const bool bOld = after == oldFile, bNew = after == newFile;
        std::string problem;
        if (FAILED(hr))
            problem = "the read-write stream failed";
        else if (!bOld && !bNew)
            problem = "the read-write stream left neither file";
        else if (title != (bNew ? kNewTitle : L"Old title"))
            problem = "the read-only stream read " + Narrow(title);
        else if (!untouched)
            problem = "the read-only stream changed the file";
        newFiles += problem.empty() && bNew;
        if (!problem.empty() && ++damaged <= 10)
            failures.push_back(what + ": " + problem);
    });
    std::printf("%s through the handler: %zu states, %zu old, %zu new, %zu damaged\n", c.name, states,
        states - newFiles - damaged, newFiles, damaged);
    EXPECT_GT(states, 0u);
    EXPECT_EQ(0u, damaged) << [&] {
        std::string all;
        for (const std::string& f : failures)
            all += f + "\n";
        return all;
    }();
}

INSTANTIATE_TEST_SUITE_P(Writes, ShellPowerCut, ::testing::ValuesIn(kCases), CaseName());

} // namespace
