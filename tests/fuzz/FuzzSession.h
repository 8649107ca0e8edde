// A fuzz run: input i of a run with seed s is made from (s, i) alone (a seed
// file, a few mutations, the title written and one more identifier), run
// through CInputRunner under the input guard, and kept when it breaks an
// invariant. Prints progress with inputs per second.
#pragma once
#include "FuzzTarget.h"
#include "InputRunner.h"
#include "Mutator.h"
#include "SeedCorpus.h"
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct FuzzOptions {
    std::uint64_t seed = 1;
    std::uint64_t start = 0;       // index of the first input
    std::uint64_t count = 0;       // inputs to run; 0 means no limit
    double seconds = 0;            // stop after this long; 0 means no limit
    unsigned long boundMs = 10000; // per-input time bound
    std::wstring findingsDir;      // where findings are kept; empty: printed only
    double progressSeconds = 10;   // between progress lines; 0: none
    // Seeds with a pending write, made by the crash tests' writer process.
    bool bInterruptedSeeds = true;
};

struct FuzzStats {
    std::uint64_t inputs = 0;
    std::uint64_t findings = 0;
    std::uint64_t invalid = 0;     // inputs CanRead called invalidFile
    std::uint64_t unsupported = 0; // inputs CanRead called notSupported
    std::uint64_t opened = 0;      // inputs the plug-in opened
    std::uint64_t rewritten = 0;   // inputs whose tag it rewrote
    double seconds = 0;
    std::uint64_t next = 0;           // index of the input after the last one run
    std::vector<std::string> reports; // one line per finding
};

// One input as it was made, for running and for the record.
struct MadeInput {
    FuzzInput input;
    std::string label;  // "seed S index I"
    std::string recipe; // seed file, mutations and write
};

class CFuzzSession {
public:
    CFuzzSession(CFuzzTarget& target, const FuzzOptions& options, std::FILE* out);

    MadeInput Make(std::uint64_t index) const;
    FuzzStats Run();
    // Why the seeds with a pending write could not be made; empty when they were.
    const std::string& SeedError() const { return m_seedError; }

private:
    void KeepFinding(const MadeInput& made, const std::string& kind, const std::string& details);
    void PrintSummary(const char* how) const;

    CFuzzTarget& m_target;
    FuzzOptions m_options;
    std::FILE* m_out;
    std::vector<SeedFile> m_corpus;
    std::string m_seedError;
    // Where the seeds with and without a pending write are in the corpus.
    std::vector<size_t> m_plainSeeds, m_interruptedSeeds;
    CMutator m_mutator;
    FuzzStats m_stats;
    DWORD m_ulStartTick = 0;
};
