/*
 * Writes each input to one fixed path, drives plug-in objects over it and collects a line of text
 * for each broken expectation. The expected answers come from the input's own bytes through
 * ExpectedTagOf, or from the before and after versions kept with a pending write. An input with a
 * pending write is settled first, and the host sequence then runs on the settled bytes; other
 * inputs go straight to it. Problems gather in m_problems, and Run uses that list to decide
 * whether later steps still have a sound file to work on.
 */
#include "InputRunner.h"
#include "InputGuard.h"
#include "WinHandles.h"
#include "InputRunnerParts.h"
#include "TestDir.h"
#include "ZelXsqDefs.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace InputRunnerParts;

bool WriteFileBytes(const std::wstring& path, const FuzzBytes& bytes)
{
    // Share mode 0 makes this fail while another handle to the file is open, so earlier sessions
    // must have closed theirs.
    win::CFileHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.IsValid())
        return false;
    DWORD written = 0;
    // An empty input skips WriteFile; written stays 0, which equals the size, so creating the
    // empty file counts as success. A short write fails the comparison below.
    const BOOL ok = bytes.empty() || WriteFile(h.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

// The path is the same for each input, so two runners working at the same time need separate
// folders.
CInputRunner::CInputRunner(CFuzzTarget& target, const std::wstring& folder, CInputGuard* guard)
    : m_target(target), m_pGuard(guard), m_path(folder + L"\\input.xsq")
{
}

void CInputRunner::Stage(const char* pszStage)
{
    if (m_pGuard)
        m_pGuard->Stage(pszStage);
}

void CInputRunner::Fail(const std::string& problem)
{
    m_problems.push_back(problem);
}

// A failure here is recorded under "harness:" to set it apart from a wrong answer of the plug-in.
// pszFor is appended without a separator, so it has to bring its own leading space.
bool CInputRunner::NewPlugin(CPluginObject& plugin, const char* pszFor)
{
    if (SUCCEEDED(m_target.Create(plugin)))
        return true;
    Fail(std::string("harness: cannot create a plug-in object") + pszFor);
    return false;
}

// This asks whether the method may return hr at all. Whether hr is right for the input at hand is
// compared separately by the callers.
void CInputRunner::Check(HostMethod method, HRESULT hr, const char* pszWhat)
{
    if (!IsDocumentedResult(method, hr))
        Fail(Format("%s: %s returned %s, not a documented result", pszWhat, HostMethodName(method), Hr(hr).c_str()));
}

std::vector<std::string> CInputRunner::Run(const FuzzInput& input)
{
    m_problems.clear();
    // Back to the defaults, so an input that stops early does not show the previous one's outcome.
    m_outcome = InputOutcome();
    Stage("writing the input file");
    if (!WriteFileBytes(m_path, input.file)) {
        Fail("harness: cannot write the input file");
        return m_problems;
    }
    if (!input.pending) {
        RunHostSequence(input);
        return m_problems;
    }
    // The copy keeps the write, the probe identifier and the flags and swaps the file bytes, so
    // the host sequence is judged against what the opens left behind.
    FuzzInput settled = input;
    settled.file = SettleInterrupted(input);
    // Each further step depends on the settled bytes being right. After a problem the rest is
    // skipped, which keeps one finding from causing a string of others.
    if (m_problems.empty())
        SettleThroughHandler(input, settled.file);
    if (m_problems.empty() && WriteFileBytes(m_path, settled.file))
        RunHostSequence(settled);
    return m_problems;
}

namespace {

// The tag texts as the host reads them: for a comparison of versions.
struct Texts {
    HRESULT hr[kTagTextCount];
    std::wstring text[kTagTextCount];

    // E_FAIL matches neither result ExpectedTexts can give, so texts that were not read do not
    // pass for a file without tags.
    Texts() { std::fill(hr, hr + kTagTextCount, E_FAIL); }
    bool operator==(const Texts& o) const
    {
        for (size_t i = 0; i < kTagTextCount; ++i) {
            if (hr[i] != o.hr[i] || text[i] != o.text[i])
                return false;
        }
        return true;
    }
};

// What a file's bytes say the texts are (title, artist, album).
Texts ExpectedTexts(const FuzzBytes& file)
{
    const ExpectedTag tag = ExpectedTagOf(file);
    Texts t;
    for (size_t i = 0; i < kTagTextCount; ++i) {
        // A text that is present but empty is expected to read like an absent one: ZEL_E_NO_VALUE
        // and an empty string.
        t.hr[i] = tag.bHasText[i] && !tag.text[i].empty() ? S_OK : ZEL_E_NO_VALUE;
        t.text[i] = t.hr[i] == S_OK ? tag.text[i] : std::wstring();
    }
    return t;
}

} // namespace

// Needs input.pending. If no plug-in object can be made it returns the input's bytes, but
// NewPlugin has then recorded a problem, so Run goes no further with them.
FuzzBytes CInputRunner::SettleInterrupted(const FuzzInput& input)
{
    const FuzzBytes& pendingOld = input.pending->pendingOld;
    const FuzzBytes& pendingNew = input.pending->pendingNew;
    CBstrHolder path(m_path);
    {
        // The inner block releases this object before the next opens, so CanRead is tested on its
        // own and leaves no object behind.
        Stage("interrupted write: CanRead");
        CPluginObject plugin;
        if (!NewPlugin(plugin))
            return input.file;
        long answer = -1;
        Check(HostMethod::CanRead, plugin.object->CanRead(path.Get(), &answer), "interrupted write: CanRead");
        for (const std::string& problem : CheckUnchanged(input.file, ReadAllBytes(m_path)))
            Fail("interrupted write: CanRead wrote to the file: " + problem);
    }
    ReadBesideAnotherOpener(input);

    // Every slot is checked by its CRC, so no damage of the journal reaches
    // the finished file: the open leaves it, or makes the old or the new one.
    Stage("interrupted write: read-write open");
    FuzzBytes settled;
    // Round 0 does the settling and its bytes become the reference; round 1 repeats the open on a
    // fresh object and must change nothing.
    for (int round = 0; round < 2; ++round) {
        CPluginObject plugin;
        if (!NewPlugin(plugin))
            return input.file;
        Check(HostMethod::OpenPcFile, plugin.file->OpenPcFile(path.Get(), zelOpen_readWrite),
            "interrupted write: read-write");
        // Closed whether or not the open succeeded, and before the bytes are read back, so that
        // the comparison sees the file after the session has ended.
        plugin.file->ClosePcFile();
        const FuzzBytes now = ReadAllBytes(m_path);
        if (round == 0) {
            settled = now;
            continue;
        }
        // What an open has settled, the next one leaves alone.
        for (const std::string& problem : CheckUnchanged(settled, now))
            Fail("interrupted write: a second read-write open changed the file again: " + problem);
    }
    // The flags set how strict the check is. An intact journal must yield exactly pendingNew; a
    // damaged journal in an otherwise unchanged file may leave the input, pendingOld or
    // pendingNew; with neither flag the result is not compared with those versions. Whole contents
    // are compared, and the sizes serve the message.
    if (input.bIntact && settled != pendingNew)
        Fail(Format("interrupted write: a read-write open did not finish an intact journal (%lu bytes, the finished "
                    "file has %lu, the input %lu)",
            static_cast<unsigned long>(settled.size()), static_cast<unsigned long>(pendingNew.size()),
            static_cast<unsigned long>(input.file.size())));
    else if (input.bJournalOnly && settled != input.file && settled != pendingOld && settled != pendingNew)
        Fail(Format("interrupted write: after a read-write open the file (%lu bytes) is neither as it was (%lu), nor "
                    "the file before the write (%lu), nor the finished write (%lu)",
            static_cast<unsigned long>(settled.size()), static_cast<unsigned long>(input.file.size()),
            static_cast<unsigned long>(pendingOld.size()), static_cast<unsigned long>(pendingNew.size())));
    return settled;
}

// Another opener keeps the file from being written: a read-only open reads
// the file as it is, as it was before the write or as the write makes it,
// and changes nothing.
void CInputRunner::ReadBesideAnotherOpener(const FuzzInput& input)
{
    Stage("interrupted write: read-only open beside another opener");
    CPluginObject plugin;
    if (!NewPlugin(plugin))
        return;
    CBstrHolder path(m_path);
    // Sharing for reading but not for writing makes Windows refuse a handle with write access
    // while this one is open, so the plug-in cannot finish the write on disk. The handle must
    // therefore outlive the whole read-only session.
    win::CFileHandle other(CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!other.IsValid()) {
        Fail("harness: cannot open the input beside the plug-in");
        return;
    }
    const HRESULT hr = plugin.file->OpenPcFile(path.Get(), zelOpen_readOnly);
    Check(HostMethod::OpenPcFile, hr, "interrupted write beside another opener: read-only");
    Texts read;
    long lSize = -1;
    if (hr == S_OK) {
        for (size_t i = 0; i < kTagTextCount; ++i) {
            const PropertyReading p = ReadById(plugin.file.Get(), TagTextRow(i).id);
            read.hr[i] = p.hr;
            read.text[i] = p.text;
        }
        lSize = ReadById(plugin.file.Get(), zelProp_fileSize).i4;
    }
    plugin.file->ClosePcFile();
    other.Reset();
    for (const std::string& problem : CheckUnchanged(input.file, ReadAllBytes(m_path)))
        Fail("interrupted write: a read-only open beside another opener changed the file: " + problem);
    // If more than the journal was altered, the three known versions say nothing certain about the
    // texts, so the checks end with the file being unchanged.
    if (!input.bJournalOnly)
        return;
    // A damaged journal may make the open fail, but an intact one must not.
    if (hr != S_OK) {
        if (input.bIntact)
            Fail("interrupted write beside another opener: the read-only open of an intact journal gave " + Hr(hr));
        return;
    }
    auto reads = [&](const FuzzBytes& version) {
        // A version counts as read when the three texts, their result codes and the reported file
        // size all agree with it.
        return read == ExpectedTexts(version) && static_cast<size_t>(lSize) == version.size();
    };
    const bool bNew = reads(input.pending->pendingNew);
    if (!bNew && !reads(input.file) && !reads(input.pending->pendingOld))
        Fail(Format("interrupted write beside another opener: the texts and the size (%ld) are neither the file's as "
                    "it is, nor the file's before the write, nor the finished write's",
            lSize));
    // An intact journal has a single right answer: even a clean match with the input or the old
    // file is a finding here.
    if (input.bIntact && !bNew)
        Fail("interrupted write beside another opener: an intact journal was not read through");
}

// One object goes through CanRead, a read-only session and a read-write session, so state left
// over from one call can show up in the next. The read-back and the handler come after both
// sessions are closed.
void CInputRunner::RunHostSequence(const FuzzInput& input)
{
    CPluginObject plugin;
    if (!NewPlugin(plugin))
        return;
    CBstrHolder path(m_path);

    Stage("CanRead");
    long answer = -1;
    HRESULT hr = plugin.object->CanRead(path.Get(), &answer);
    Check(HostMethod::CanRead, hr, "CanRead");
    m_outcome.lCanRead = answer;
    const ExpectedTag tag = ExpectedTagOf(input.file);
    // Indexed by tag.outcome, so the entries must stay in the order of ExpectedTag's outcomes.
    const long kAnswers[] = {zelCanRead_readable, zelCanRead_invalidFile, zelCanRead_notSupported};
    if (hr != S_OK || answer != kAnswers[tag.outcome])
        Fail(Format("CanRead of an existing .xsq file: %s with answer 0x%lX, expected 0x%lX (%s)", Hr(hr).c_str(),
            answer, kAnswers[tag.outcome], tag.reason.c_str()));

    // Read-only: every property, the track record, writes refused.
    Stage("OpenPcFile(readOnly)");
    const HRESULT hrOpen = plugin.file->OpenPcFile(path.Get(), zelOpen_readOnly);
    Check(HostMethod::OpenPcFile, hrOpen, "read-only");
    if (hrOpen != (tag.outcome == ExpectedTag::kReadable ? S_OK : ZEL_E_ACCESS_FAILED))
        Fail("OpenPcFile(readOnly) of an existing file: " + Hr(hrOpen) + ", the file is " + tag.reason);
    // Compares the plug-in with itself, apart from the expectation drawn from the bytes: readable
    // and a successful open must go together.
    if ((answer == zelCanRead_readable) != (hrOpen == S_OK))
        Fail(Format("CanRead answered 0x%lX but OpenPcFile(readOnly) gave %s", answer, Hr(hrOpen).c_str()));
    // Stays default-constructed when the open fails, and is handed to ThroughHandler in that state
    // along with hrOpen.
    TrackReading reading;
    if (hrOpen == S_OK) {
        reading = ReadTrack(plugin.file.Get(), input.file, "read-only");
        ProbeId(plugin.file.Get(), input.probeId, reading, "read-only");
        RefusedWrite(plugin.file.Get(), zelProp_title, ZEL_E_READ_ONLY, input.file, "title write, read-only");
    } else {
        // A failed open leaves the track closed.
        long count = -1;
        Stage("GetPropertyCount after a failed open");
        hr = plugin.file->GetPropertyCount(&count);
        if (hr != E_UNEXPECTED)
            Fail("GetPropertyCount after a failed open: " + Hr(hr) + ", expected E_UNEXPECTED");
    }
    Stage("ClosePcFile(readOnly)");
    // S_OK is required even when the open failed, so closing a track that is not open must
    // succeed.
    hr = plugin.file->ClosePcFile();
    if (hr != S_OK)
        Fail("ClosePcFile after the read-only session: " + Hr(hr));

    // Read-write on the same object: a refused write, then the text write.
    Stage("OpenPcFile(readWrite)");
    hr = plugin.file->OpenPcFile(path.Get(), zelOpen_readWrite);
    Check(HostMethod::OpenPcFile, hr, "read-write");
    bool bRewritten = false;
    ExpectedText text;
    FuzzBytes after;
    // Access mode must not change the verdict on a file: both opens have to return the same code.
    if (hr != hrOpen)
        Fail("OpenPcFile(readWrite) gave " + Hr(hr) + " where OpenPcFile(readOnly) gave " + Hr(hrOpen));
    if (hr == S_OK) {
        const PropertyRow* probe = RowOf(input.probeId);
        // Title, artist and album are left out because a write to them can be accepted. For other
        // identifiers the expected refusal depends on what is known: one with a row gives
        // ZEL_E_READ_ONLY, a host-defined one without a row ZEL_E_UNSUPPORTED_ID, and the rest
        // kStandInUndefinedId.
        if (!probe || probe->expect != Expect::kText) {
            const HRESULT expected =
                probe ? ZEL_E_READ_ONLY : IsHostDefined(input.probeId) ? ZEL_E_UNSUPPORTED_ID :
                                                                         kStandInUndefinedId;
            RefusedWrite(plugin.file.Get(), input.probeId, expected, input.file, "write of another property");
        }
        // Has to follow the refused write, which is checked against input.file and so needs the
        // file still unwritten. When it returns true, text and after describe the rewritten file
        // for the checks below.
        bRewritten = WriteText(plugin.file.Get(), input, reading, text, after);
    }
    Stage("ClosePcFile(readWrite)");
    hr = plugin.file->ClosePcFile();
    if (hr != S_OK)
        Fail("ClosePcFile after the read-write session: " + Hr(hr));
    m_outcome.bOpened = hrOpen == S_OK;
    m_outcome.bRewritten = bRewritten;
    // Once the handle is closed, as the host would later see the file.
    if (bRewritten)
        ReadBack(after, reading, input.write.propertyId, text);
    // Runs for files that failed to open too, so the handler can be held to the same refusal.
    ThroughHandler(input, hrOpen, reading, bRewritten, after);
    // The object is released when the function returns; naming the stage here lets a crash in that
    // release be told from one in the calls before it.
    Stage("releasing the plug-in object");
}
