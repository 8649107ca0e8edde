// The host's whole sequence on one file, as one cycle: create the plug-in,
// describe it, test the file (and a missing and a foreign one), open it for
// writing, read every property and the track record, write a title and a
// record, try a refused write, close, read it back read-only and release.
// Failing paths ride along: CanRead of a missing file and an identifier the
// plug-in does not have in every cycle, and in every fourth a file that is no
// container and one whose audio header has an unknown codec.
// Every tenth cycle releases the object with the file still open instead and
// checks the handle went with it; every fiftieth starts from a short tag, so
// the next write moves the data.
#pragma once
#include "ZelXsq.h"
#include <string>

class CHostCycle {
public:
    explicit CHostCycle(const std::wstring& folder);

    // Runs `count` cycles; false at the first answer that is not the expected
    // one, which Failure() then describes.
    bool Run(long count);
    const std::string& Failure() const { return m_failure; }
    long Cycles() const { return m_lCycles; }

private:
    bool One(long n);
    bool ReadEverything(ITvxPcFile* file, long n);
    bool WriteTexts(ITvxPcFile* file, long n);
    bool ReadBack(ITvxPcFile* file, long n);
    bool FailingPaths(ITvxPcObject2* object, ITvxPcFile* file, long n);
    bool HandleWasClosed();
    bool RestoreShortTag();
    bool Check(bool ok, const char* what, HRESULT hr, long n);

    std::wstring m_song;
    std::wstring m_missing;
    std::wstring m_foreign;
    std::wstring m_garbage;
    std::wstring m_badCodec;
    long m_lCycles = 0;
    std::string m_failure;
};
