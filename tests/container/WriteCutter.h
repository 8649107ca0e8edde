// Cuts this process's file writes off at a chosen call, the way a kill
// leaves a file: the chosen write does nothing (or only its first half), and
// every write, flush and end-of-file change after it fails, so nothing the
// writer does afterwards reaches the disk. It can also fail a single read or
// write and let the rest go on, as a disk error does, or keep every change
// made, in order, for the power-cut states built from them. Installed by
// patching this executable's own import table; the container code runs
// unchanged.
#pragma once
#include <windows.h>
#include <vector>

// One change of a file, as the code made it.
struct CRecordedChange {
    enum Kind {
        kWrite,  // `data` written at `ullAt`
        kSetEnd, // the file ends at `ullAt`
        kFlush,  // everything before is on disk
    };
    Kind kind;
    ULONGLONG ullAt;
    std::vector<unsigned char> data;
};

class CWriteCutter {
public:
    enum Cut {
        kNothingWritten, // the call writes nothing
        kHalfWritten,    // the call writes the first half of its bytes
    };

    CWriteCutter();
    ~CWriteCutter();
    CWriteCutter(const CWriteCutter&) = delete;
    CWriteCutter& operator=(const CWriteCutter&) = delete;

    // From now on counts write calls; call `ulCall` (1 is the next) is cut.
    void KillAtWrite(unsigned long ulCall, Cut cut);
    // Fails write call `ulCall` alone (ERROR_WRITE_FAULT); later calls work.
    void FailWrite(unsigned long ulCall);
    // Fails read call `ulCall` alone (ERROR_CRC); later calls work.
    void FailRead(unsigned long ulCall);
    // Only counts, so a run can be measured first.
    void Count();
    // Lets every call through and keeps every write, end-of-file change and
    // flush (of whatever file: the code under test writes one at a time).
    void Record();
    const std::vector<CRecordedChange>& Recorded() const;
    // Lets every call through again.
    void Off();

    // Calls counted since the last arming (reads only while counting).
    unsigned long Writes() const;
    unsigned long Reads() const;
    // The chosen call was reached.
    bool Fired() const;
};
