// A fuzz run. Input i of a run with seed s is one run step applied to what
// it starts from: a seed file, or an input of the corpus, the inputs kept so
// far because each reached an edge of the plug-in's code that none before
// had. The step (a few mutations, the text write and one more identifier)
// comes from (s, i) alone, so an input is made again from its recipe: the
// seed file and the steps behind it. Each input runs through CInputRunner
// under the input guard and is kept as a finding when it breaks an
// invariant. A run can share its corpus with runs beside it through a
// folder, where each appends what it keeps and reads what the others kept.
#pragma once
#include "EdgeMap.h"
#include "FuzzTarget.h"
#include "InputRunner.h"
#include "Mutator.h"
#include "Recipe.h"
#include "SeedCorpus.h"
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CInputGuard;
class CTestDir;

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
    // Mutate from the corpus; false: from the seed files alone, as a fuzzer
    // without coverage feedback does (the edges are still counted).
    bool bGuided = true;
    // A corpus to start from, replayed whole first (the repository's).
    std::wstring corpusFile;
    // The folder of a corpus shared with runs beside it: what this run keeps
    // goes into SEED.txt there, the other runs' files are replayed at the
    // start and read again every syncSeconds. Empty: kept in memory only.
    std::wstring corpusDir;
    double syncSeconds = 60;
};

struct FuzzStats {
    std::uint64_t inputs = 0;      // new inputs run
    std::uint64_t replayed = 0;    // corpus inputs run again (from files)
    std::uint64_t findings = 0;
    std::uint64_t invalid = 0;     // inputs CanRead called invalidFile
    std::uint64_t unsupported = 0; // inputs CanRead called notSupported
    std::uint64_t opened = 0;      // inputs the plug-in opened
    std::uint64_t rewritten = 0;   // inputs whose tag it rewrote
    std::uint64_t edges = 0;       // edges reached
    std::uint64_t corpus = 0;      // inputs that reached a new edge
    double seconds = 0;
    std::uint64_t next = 0;           // index of the input after the last one run
    std::vector<std::string> reports; // one line per finding
    std::vector<std::string> errors;  // corpus lines that make no input
};

// One input as it was made, for running and for the record.
struct MadeInput {
    FuzzInput input;
    Recipe recipe;
    std::string label;       // "seed S index I", or "replay of RECIPE"
    std::string description; // seed file and mutations of each step
    std::string write;       // the write and the probe of the last step
};

class CFuzzSession {
public:
    CFuzzSession(CFuzzTarget& target, const FuzzOptions& options, std::FILE* out);
    ~CFuzzSession();

    // Input `index` of this run, from the corpus as it stands.
    MadeInput Make(std::uint64_t index) const;
    // The input a recipe names; false, with `error` set, when its seed file
    // is not in the seed corpus.
    bool MakeFromRecipe(const Recipe& recipe, MadeInput& made, std::string& error) const;
    FuzzStats Run();
    // Runs these inputs alone, each once, with every check.
    FuzzStats RunRecipes(const std::vector<Recipe>& recipes);
    // Runs each recipe as an input (stopping at nothing) and keeps the fewest
    // that together reach every edge the whole set reaches, with every class
    // of count (see CEdgeMap), largest share first; what each one added
    // comes back in `added`.
    FuzzStats Minimize(const std::vector<Recipe>& recipes, std::vector<Recipe>& kept, std::vector<size_t>& added);
    // Why the seeds with a pending write could not be made; empty when they were.
    const std::string& SeedError() const { return m_seedError; }
    const CEdgeMap& Edges() const { return m_edges; }
    const std::vector<SeedFile>& Seeds() const { return m_corpus; }

private:
    // An input kept for reaching a new edge, with what it takes to mutate it.
    struct Entry {
        Recipe recipe;
        const SeedFile* seed = nullptr;
        // A large file is made again from its recipe when picked.
        bool bKeptBytes = false;
        FuzzBytes bytes;
        bool bJournalOnly = false, bIntact = false;
        std::string description;
    };
    enum class Origin { kNew, kReplayed };

    void StartFrom(const SeedFile& seed, MadeInput& made) const;
    void ApplyStep(const RunStep& step, MadeInput& made) const;
    const SeedFile* SeedNamed(const std::string& name) const;

    void BeginRunning();
    void EndRunning();
    void WaitForRoom();
    // Runs one input; answers how many edges it reached that none before had.
    size_t RunInput(const MadeInput& made, Origin origin);
    void Keep(const MadeInput& made);
    void ReplayRecipes(const std::vector<Recipe>& recipes);
    void ReplayCorpus();
    // The recipes the other runs have added since the last look (and at the
    // start, those of this run's own file).
    void ReadOtherRuns(bool bOwnToo);
    std::wstring OwnCorpusFile() const;
    std::wstring CrashedListFile() const;
    // This run's edge map into the corpus folder (SEED.edges), when it has one.
    void SaveEdges() const;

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

    CEdgeMap m_edges;
    std::vector<Entry> m_entries;
    std::vector<size_t> m_plainEntries, m_interruptedEntries;
    // How far each corpus file of the folder has been read.
    std::map<std::wstring, size_t> m_readTo;
    // Recipes that crashed when replayed: not replayed again.
    std::set<std::string> m_crashed;

    // While inputs run.
    std::unique_ptr<CTestDir> m_folder;
    std::unique_ptr<CInputGuard> m_guard;
    std::unique_ptr<CInputRunner> m_runner;
    MadeInput m_current;
    Origin m_currentOrigin = Origin::kNew;
};
