// The writes the power-cut runs cut off: growths in chunks of the longest
// length, of the smallest and of one short chunk, a rewrite in place, a file
// that is all tag, and repairs cut off in turn (of a growth cut off in the
// middle of its move, and of one that had moved nothing).
// The suite runs them as they are; the long run adds a growth of a size of
// its choosing.
#pragma once
#include "PowerCuts.h"
#include "TestDir.h"
#include "WriteCutter.h"
#include <functional>
#include <string>

struct CPowerCutCase {
    // What is cut off: the tag write itself, or the read-write open that
    // finishes a growth left in the middle of its move, or one left before
    // anything moved.
    enum Run {
        kWrite,
        kRepairInTheMove,
        kRepairBeforeTheMove,
    };
    const char* pszName;
    size_t ulTagTotal;
    size_t ulPayload; // behind the two header blocks; none: all tag
    Run run;
    unsigned uShards; // CTest tests its epochs are spread over
    CPowerCuts::Options options;
};

extern const CPowerCutCase kPowerCutCases[7];

// One case: the file it starts from, the changes recorded while it ran, the
// old and the new file.
class CPowerCutRun {
public:
    // Builds the files in `dir` and records the run (GoogleTest assertions).
    void Prepare(const CPowerCutCase& c, const CTestDir& dir, CWriteCutter& cutter);
    size_t EpochCount() const;
    // Recovers every state of the epochs `wanted` picks; `each` hears of each
    // state and whether it came out right.
    CPowerCutTally Check(const std::function<bool(size_t epoch)>& wanted,
        const std::function<void(const std::string& what, const CPowerCutTally& so)>& each = nullptr) const;

    const FileBytes& OldFile() const { return m_old; }
    const FileBytes& NewFile() const { return m_new; }

private:
    CPowerCutCase m_case = {};
    std::wstring m_path;
    FileBytes m_old, m_new, m_start;
    std::vector<CRecordedChange> m_changes;
};

// The failures of a tally, one a line.
std::string Describe(const CPowerCutTally& tally);
