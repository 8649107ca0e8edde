// Runs one fuzz input through the host's sequence on the instrumented
// plug-in and checks every answer: CanRead, OpenPcFile read-only (every
// property by index, the track record, a refused write, one more identifier),
// OpenPcFile read-write (a refused write to a property that is not a text,
// then the text write: the title mostly, now and then the artist or album),
// and after a write a fresh object reading the file back. A file with a
// pending write first goes through CanRead, a read-only open beside another
// opener and a read-write open on objects of their own, which must leave it
// as it is or finish the write; the sequence above then runs on what is left.
// Each file also goes through the property handler, on streams, whose
// answers and writes must be the plug-in's.
#pragma once
#include "DocumentedResults.h"
#include "FuzzTarget.h"
#include "SeedCorpus.h"
#include "WriteCheck.h"
#include <string>
#include <vector>

class CInputGuard;

// Writes a whole file, replacing what was there.
bool WriteFileBytes(const std::wstring& path, const FuzzBytes& bytes);

// The text write handed to PutPropertyById.
struct TextWrite {
    long propertyId = 0x1207; // title, artist or album
    enum Kind {
        kText,       // VT_BSTR with `text`, count 1
        kNullBstr,   // VT_BSTR holding a null string: removes the text
        kNullValue,  // no VARIANT at all: removes the text
        kZeroValue,  // type `vt` with a value whose first 32 bits are 0: removes
        kWrongType,  // type `vt` with a non-zero value: refused
        kWrongCount, // VT_BSTR with `text` and a count other than 1: refused
    };
    Kind kind = kText;
    std::u16string text;
    long count = 1;     // not looked at when the text is removed
    VARTYPE vt = VT_I4; // for kZeroValue and kWrongType
};

struct FuzzInput {
    FuzzBytes file;
    TextWrite write;
    // One more identifier for GetPropertyById and, when it is not writable,
    // for a PutPropertyById that must be refused.
    long probeId = 0x1100;
    // A file with a pending write: its seed, with the files before and after
    // that write; null for any other input.
    const SeedFile* pending = nullptr;
    // Nothing but the journal changed: an open leaves the file as it is, or
    // makes exactly one of those two.
    bool bJournalOnly = false;
    // Nothing changed at all: the write must be finished.
    bool bIntact = false;
};

// How far an input got, for the run's figures.
struct InputOutcome {
    long lCanRead = -1;      // CanRead's answer
    bool bOpened = false;    // OpenPcFile succeeded
    bool bRewritten = false; // the title write rewrote the file
};

class CInputRunner {
public:
    // Input files are written into `folder`; `guard` (may be null) is told
    // which call runs.
    CInputRunner(CFuzzTarget& target, const std::wstring& folder, CInputGuard* guard);

    // The invariants the input broke; empty when it kept them all.
    std::vector<std::string> Run(const FuzzInput& input);
    const InputOutcome& LastOutcome() const { return m_outcome; }

private:
    struct PropertyReading;
    struct TrackReading;
    class CSession;

    void Stage(const char* pszStage);
    void RunHostSequence(const FuzzInput& input);
    // The file as the opens of an interrupted write leave it.
    FuzzBytes SettleInterrupted(const FuzzInput& input);
    void ReadBesideAnotherOpener(const FuzzInput& input);
    TrackReading ReadTrack(ITvxPcFile* file, const FuzzBytes& bytes, const char* pszMode);
    void CheckReading(const TrackReading& reading, const FuzzBytes& bytes, const char* pszMode);
    PropertyReading ReadById(ITvxPcFile* file, long id);
    void ProbeId(ITvxPcFile* file, long id, const TrackReading& reading, const char* pszMode);
    void RefusedWrite(ITvxPcFile* file, long id, HRESULT expected, const FuzzBytes& before, const char* pszWhat);
    // Whether the file was rewritten (then `text` and `after` say how).
    bool WriteText(ITvxPcFile* file, const FuzzInput& input, const TrackReading& reading, ExpectedText& text,
        FuzzBytes& after);
    void ReadBack(const FuzzBytes& after, const TrackReading& reading, long propertyId, const ExpectedText& text);
    // Whether the write of `value` would leave a file ending with a journal
    // an open takes for its own (one left alone, carried as data): the same
    // write on a copy that cannot carry one gives the tag it writes.
    bool WouldBringBackAJournal(const FuzzBytes& before, long id, long count, VARIANT* value);

    // The input through the property handler as well (InputRunnerShell.cpp),
    // with what the host sequence read and wrote: after the host sequence,
    // and for a file with a pending write, beside the plug-in's settling of
    // it.
    void ThroughHandler(const FuzzInput& input, HRESULT hrOpen, const TrackReading& reading, bool bRewritten,
        const FuzzBytes& after);
    void SettleThroughHandler(const FuzzInput& input, const FuzzBytes& settled);
    // A handler on a stream of `path` opened in `grfMode`: Initialize's answer.
    HRESULT OpenHandler(const std::wstring& path, DWORD grfMode, win::CComPtr<IPropertyStore>& store);
    // The handler works on a copy of its own, beside the input.
    std::wstring HandlerCopy() const;
    bool WriteHandlerCopy(const FuzzBytes& bytes);

    // A fresh plug-in object; a finding when the harness cannot make one.
    bool NewPlugin(CPluginObject& plugin, const char* pszFor = "");
    void Check(HostMethod method, HRESULT hr, const char* pszWhat);
    void Fail(const std::string& problem);

    CFuzzTarget& m_target;
    CInputGuard* m_pGuard;
    std::wstring m_path;
    std::vector<std::string> m_problems;
    InputOutcome m_outcome;
};
