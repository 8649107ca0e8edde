#include "FuzzSession.h"
#include "InputGuard.h"
#include "InterruptedSeeds.h"
#include "PluginTest.h"
#include "TestDir.h"
#include "ZelXsqProperties.h"
#include <cstdio>
#include <iterator>

namespace {

// Identifiers for the extra probe: every one of the property table, then
// ones the host defines but the plug-in does not have and ones the host does
// not define.
const long kOtherProbeIds[] = {0x1105, 0x110E, 0x1200, 0x1205, 0x12FF, 0x10FF, 0x1300, 0, -1, 0x7FFFFFFF,
    static_cast<long>(0x80001100)};

long PickProbeId(CRng& rng)
{
    const size_t rows = static_cast<size_t>(ZEL_PROPERTY_COUNT);
    const size_t at = rng.Below(rows + std::size(kOtherProbeIds));
    return at < rows ? zelPropertyTable[at].id : kOtherProbeIds[at - rows];
}

// Texts to write: plain, Latin-1, other planes' halves, zeros inside,
// and lengths around the writer's 62-unit cut.
std::u16string MakeText(CRng& rng)
{
    const size_t lengths[] = {0, 1, 5, 61, 62, 63, 64, 126, 200};
    // Half the texts take a length from the list, the others any length below 80.
    const size_t length = rng.OneIn(2) ? rng.Pick(lengths) : rng.Below(80);
    std::u16string text;
    for (size_t i = 0; i < length; ++i) {
        // Eight or more kinds in twelve leave a plain letter. Kind 1 draws from 0xD800 to 0xDFFF
        // without pairing the halves, so ill-formed UTF-16 comes up too.
        const size_t kind = rng.Below(12);
        char16_t unit = static_cast<char16_t>('a' + rng.Below(26));
        if (kind == 0)
            unit = static_cast<char16_t>(0x80 + rng.Below(0x80));
        else if (kind == 1)
            unit = static_cast<char16_t>(0xD800 + rng.Below(0x800));
        else if (kind == 2)
            unit = static_cast<char16_t>(rng.Next());
        else if (kind == 3 && rng.OneIn(8))
            unit = 0;
        text.push_back(unit);
    }
    return text;
}

std::wstring Narrow2WideAscii(const std::string& s)
{
    // Widens byte by byte, which is right for ASCII only.
    return std::wstring(s.begin(), s.end());
}

// Corpus files larger than this are made again from their recipe when picked
// instead of kept: a file with a journal is some 200 KB.
const size_t kKeptBytes = 0x10000;

// One input in this many starts from a seed file though the corpus has
// inputs, so every seed keeps being tried.
const size_t kSeedShare = 5;

} // namespace

// m_corpus is declared ahead of m_mutator in the class and is therefore built before the mutator
// receives it. The body may still add seeds to it.
CFuzzSession::CFuzzSession(CFuzzTarget& target, const FuzzOptions& options, std::FILE* out)
    : m_target(target), m_options(options), m_out(out), m_corpus(BuildSeedCorpus()), m_mutator(m_corpus)
{
    // A failure here does not stop the session: it goes on with plain seeds, and SeedError tells
    // the caller why.
    if (m_options.bInterruptedSeeds && !AddInterruptedSeeds(m_corpus, m_seedError))
        std::fprintf(m_out, "xsqfuzz: no seeds with a pending write: %s\n", m_seedError.c_str());
    for (size_t i = 0; i < m_corpus.size(); ++i)
        (m_corpus[i].pendingNew.empty() ? m_plainSeeds : m_interruptedSeeds).push_back(i);
}

CFuzzSession::~CFuzzSession() = default;

const SeedFile* CFuzzSession::SeedNamed(const std::string& name) const
{
    for (const SeedFile& seed : m_corpus) {
        if (seed.name == name)
            return &seed;
    }
    return nullptr;
}

void CFuzzSession::StartFrom(const SeedFile& seed, MadeInput& made) const
{
    made.input = FuzzInput();
    made.input.file = seed.bytes;
    if (!seed.pendingNew.empty()) {
        made.input.pending = &seed;
        made.input.bJournalOnly = true;
        made.input.bIntact = true;
    }
    made.recipe = Recipe{seed.name, {}};
    made.description = seed.name + ":";
}

void CFuzzSession::ApplyStep(const RunStep& step, MadeInput& made) const
{
    CRng rng(step.seed, step.index);
    // Now and then the file as it is, so valid files reach the writer often.
    int steps = rng.OneIn(10) ? 0 : 1;
    while (steps && steps < 6 && rng.OneIn(2))
        ++steps;
    std::string mutations;
    FuzzInput& input = made.input;
    bool bJournalOnly = false;
    if (input.pending) {
        // Mostly the journal alone, whose every damage must leave the file
        // as it is; now and then the rest of the file as well.
        bJournalOnly = input.bJournalOnly && (steps == 0 || !rng.OneIn(4));
        input.bJournalOnly = bJournalOnly;
        input.bIntact = input.bIntact && steps == 0;
        if (bJournalOnly)
            m_mutator.MutateJournal(input.file, input.pending->pendingNew.size(), rng, steps, mutations);
    }
    if (!bJournalOnly)
        m_mutator.Mutate(input.file, rng, steps, mutations);
    made.recipe.steps.push_back(step);
    made.description += (made.recipe.steps.size() == 1 ? " " : " | ") + (mutations.empty() ? "as is" : mutations);

    const TextWrite::Kind kinds[] = {TextWrite::kText, TextWrite::kText, TextWrite::kText, TextWrite::kText,
        TextWrite::kText, TextWrite::kText, TextWrite::kText, TextWrite::kNullBstr, TextWrite::kNullValue,
        TextWrite::kZeroValue, TextWrite::kWrongType, TextWrite::kWrongCount};
    const long counts[] = {0, 2, -1, 100, 0x7FFFFFFF};
    const long removalCounts[] = {1, 1, 0, 5, -3};
    const VARTYPE types[] = {VT_I4, VT_EMPTY, VT_UI4, VT_I8, VT_DISPATCH, VT_BSTR | VT_BYREF, VT_ARRAY | VT_BSTR};
    const long texts[] = {zelProp_title, zelProp_title, zelProp_title, zelProp_title, zelProp_artist, zelProp_album};
    input.write.propertyId = rng.Pick(texts);
    input.write.kind = rng.Pick(kinds);
    input.write.text = MakeText(rng);
    input.write.count = input.write.kind == TextWrite::kWrongCount ? rng.Pick(counts) : rng.Pick(removalCounts);
    input.write.vt = rng.Pick(types);
    input.probeId = PickProbeId(rng);
    char label[80];
    std::snprintf(label, sizeof label, "seed %llu index %llu", static_cast<unsigned long long>(step.seed),
        static_cast<unsigned long long>(step.index));
    made.label = label;
    const char* const kindNames[] = {"text", "null BSTR", "no VARIANT", "zero value", "not a BSTR", "count not 1"};
    char write[96];
    std::snprintf(write, sizeof write, "; write 0x%lX: %s, %u units; probe 0x%lX", input.write.propertyId,
        kindNames[input.write.kind], static_cast<unsigned>(input.write.text.size()), input.probeId);
    made.write = write;
}

MadeInput CFuzzSession::Make(std::uint64_t index) const
{
    CRng pick(m_options.seed, index, CRng::kPick);
    // A file with a pending write now and then: each costs several opens.
    const bool bInterrupted = !m_interruptedSeeds.empty() && pick.OneIn(12);
    const std::vector<size_t>& entries = bInterrupted ? m_interruptedEntries : m_plainEntries;
    MadeInput made;
    if (m_options.bGuided && !entries.empty() && !pick.OneIn(kSeedShare)) {
        const Entry& parent = m_entries[entries[pick.Below(entries.size())]];
        StartFrom(*parent.seed, made);
        if (parent.bKeptBytes) {
            made.recipe = parent.recipe;
            made.input.file = parent.bytes;
        } else {
            for (const RunStep& step : parent.recipe.steps)
                ApplyStep(step, made);
        }
        made.input.bJournalOnly = parent.bJournalOnly;
        made.input.bIntact = parent.bIntact;
        made.description = parent.description;
    } else {
        const std::vector<size_t>& seeds = bInterrupted ? m_interruptedSeeds : m_plainSeeds;
        StartFrom(m_corpus[seeds[pick.Below(seeds.size())]], made);
    }
    ApplyStep(RunStep{m_options.seed, index}, made);
    return made;
}

bool CFuzzSession::MakeFromRecipe(const Recipe& recipe, MadeInput& made, std::string& error) const
{
    const SeedFile* seed = SeedNamed(recipe.seedName);
    if (!seed) {
        error = "\"" + RecipeText(recipe) + "\" starts from a seed file \"" + recipe.seedName +
            "\" that the seed corpus does not have";
        return false;
    }
    // No step: the seed file as it is, with the default write.
    StartFrom(*seed, made);
    for (const RunStep& step : recipe.steps)
        ApplyStep(step, made);
    made.label = "replay of " + RecipeText(recipe);
    return true;
}

void CFuzzSession::KeepFinding(const MadeInput& made, const std::string& kind, const std::string& details)
{
    ++m_stats.findings;
    const std::string recipe = RecipeText(made.recipe);
    const std::string report =
        kind + ": " + made.label + " (recipe '" + recipe + "') [" + made.description + made.write + "]: " + details;
    m_stats.reports.push_back(report);
    std::fprintf(m_out, "xsqfuzz: FINDING %s\n", report.c_str());
    std::fflush(m_out);
    if (m_options.findingsDir.empty())
        return;
    const RunStep last = made.recipe.steps.empty() ? RunStep() : made.recipe.steps.back();
    char name[96];
    std::snprintf(name, sizeof name, "\\%s-%llu-%llu", kind.c_str(), static_cast<unsigned long long>(last.seed),
        static_cast<unsigned long long>(last.index));
    const std::wstring base = m_options.findingsDir + Narrow2WideAscii(name);
    WriteFileBytes(base + L".xsq", made.input.file);
    const std::string text = report + "\nreproduce: tools/fuzz --replay '" + recipe + "'\n";
    WriteFileBytes(base + L".txt", FuzzBytes(text.begin(), text.end()));
}

void CFuzzSession::PrintSummary(const char* how) const
{
    const double seconds = (GetTickCount() - m_ulStartTick) / 1000.0;
    std::fprintf(m_out,
        "xsqfuzz: %s inputs=%llu seconds=%.1f rate=%.1f findings=%llu next=%llu opened=%llu rewritten=%llu "
        "invalid=%llu unsupported=%llu edges=%llu corpus=%llu replayed=%llu\n",
        how, static_cast<unsigned long long>(m_stats.inputs), seconds, seconds > 0 ? m_stats.inputs / seconds : 0.0,
        static_cast<unsigned long long>(m_stats.findings), static_cast<unsigned long long>(m_stats.next),
        static_cast<unsigned long long>(m_stats.opened), static_cast<unsigned long long>(m_stats.rewritten),
        static_cast<unsigned long long>(m_stats.invalid), static_cast<unsigned long long>(m_stats.unsupported),
        static_cast<unsigned long long>(m_edges.Count()), static_cast<unsigned long long>(m_stats.corpus),
        static_cast<unsigned long long>(m_stats.replayed));
    std::fflush(m_out);
}

std::wstring CFuzzSession::OwnCorpusFile() const
{
    return m_options.corpusDir + L"\\" + std::to_wstring(m_options.seed) + L".txt";
}

std::wstring CFuzzSession::CrashedListFile() const
{
    return m_options.corpusDir + L"\\crashed.lst";
}

void CFuzzSession::SaveEdges() const
{
    if (!m_options.corpusDir.empty())
        m_edges.Save(m_options.corpusDir + L"\\" + std::to_wstring(m_options.seed) + L".edges");
}

void CFuzzSession::BeginRunning()
{
    m_folder = std::make_unique<CTestDir>();
    // A crash or a hang ends the process: keep the input and say where to go on.
    m_guard = std::make_unique<CInputGuard>(
        m_options.boundMs,
        [this](const char* kind, const std::string& message) {
            KeepFinding(m_current, kind, message);
            if (m_currentOrigin == Origin::kReplayed) {
                ++m_stats.replayed;
                // Not again at the next start, or the run would stop here forever.
                if (!m_options.corpusDir.empty())
                    AppendRecipe(CrashedListFile(), m_current.recipe);
            } else {
                ++m_stats.inputs;
                ++m_stats.next;
            }
            SaveEdges();
            PrintSummary("ended");
        },
        [this](const EXCEPTION_RECORD& record) { return m_target.DescribeFault(record); });
    m_runner = std::make_unique<CInputRunner>(m_target, m_folder->Path(), m_guard.get());
}

void CFuzzSession::EndRunning()
{
    m_runner.reset();
    m_guard.reset();
    m_folder.reset();
}

// A full disk is the machine's fault, not the plug-in's (on a shared one,
// other programs fill it): an input runs only with room for its files and
// the plug-in's writes, and the run waits for room.
void CFuzzSession::WaitForRoom()
{
    const ULONGLONG kRoom = 512ull << 20;
    const DWORD kPauseMs = 5000;
    DWORD ulWaited = 0;
    for (;;) {
        ULARGE_INTEGER free;
        if (!GetDiskFreeSpaceExW(m_folder->Path().c_str(), &free, nullptr, nullptr) || free.QuadPart >= kRoom)
            break;
        if (ulWaited == 0)
            std::fprintf(m_out, "xsqfuzz: %llu MiB free on the disk of the inputs, fewer than %llu: waiting\n",
                static_cast<unsigned long long>(free.QuadPart >> 20), static_cast<unsigned long long>(kRoom >> 20));
        Sleep(kPauseMs);
        ulWaited += kPauseMs;
    }
    if (ulWaited)
        std::fprintf(m_out, "xsqfuzz: room on the disk again after %lu s\n", ulWaited / 1000);
}

size_t CFuzzSession::RunInput(const MadeInput& made, Origin origin)
{
    WaitForRoom();
    m_current = made;
    m_currentOrigin = origin;
    m_target.ResetEdges();
    m_guard->Begin(made.label);
    const std::vector<std::string> problems = m_runner->Run(made.input);
    m_guard->End();
    const InputOutcome& outcome = m_runner->LastOutcome();
    m_stats.invalid += outcome.lCanRead == zelCanRead_invalidFile;
    m_stats.unsupported += outcome.lCanRead == zelCanRead_notSupported;
    m_stats.opened += outcome.bOpened;
    m_stats.rewritten += outcome.bRewritten;
    if (!problems.empty()) {
        std::string details;
        for (const std::string& p : problems)
            details += (details.empty() ? "" : "; ") + p;
        KeepFinding(made, "invariant", details);
        // Its children would break it again: a finding is no parent.
        return 0;
    }
    const BYTE* edges = m_target.Edges();
    const size_t added = edges ? m_edges.Merge(edges) : 0;
    m_stats.edges = m_edges.Count();
    if (added) {
        ++m_stats.corpus;
        if (m_options.bGuided)
            Keep(made);
        if (m_options.bGuided && origin == Origin::kNew && !m_options.corpusDir.empty())
            AppendRecipe(OwnCorpusFile(), made.recipe);
    }
    return added;
}

void CFuzzSession::Keep(const MadeInput& made)
{
    Entry entry;
    entry.recipe = made.recipe;
    entry.seed = made.input.pending ? made.input.pending : SeedNamed(made.recipe.seedName);
    entry.bKeptBytes = made.input.file.size() <= kKeptBytes;
    if (entry.bKeptBytes)
        entry.bytes = made.input.file;
    entry.bJournalOnly = made.input.bJournalOnly;
    entry.bIntact = made.input.bIntact;
    entry.description = made.description;
    (made.input.pending ? m_interruptedEntries : m_plainEntries).push_back(m_entries.size());
    m_entries.push_back(std::move(entry));
}

void CFuzzSession::ReplayRecipes(const std::vector<Recipe>& recipes)
{
    for (const Recipe& recipe : recipes) {
        if (m_crashed.count(RecipeText(recipe)))
            continue;
        MadeInput made;
        std::string error;
        if (!MakeFromRecipe(recipe, made, error)) {
            m_stats.errors.push_back(error);
            std::fprintf(m_out, "xsqfuzz: corpus: %s\n", error.c_str());
            continue;
        }
        RunInput(made, Origin::kReplayed);
        ++m_stats.replayed;
    }
}

void CFuzzSession::ReplayCorpus()
{
    std::vector<std::string> errors;
    if (!m_options.corpusFile.empty()) {
        size_t from = 0;
        if (!FileExists(m_options.corpusFile))
            errors.push_back("no corpus file " + Wide2Utf8(m_options.corpusFile));
        ReplayRecipes(ReadRecipes(m_options.corpusFile, from, errors));
    }
    if (!m_options.corpusDir.empty()) {
        CreateDirectoryW(m_options.corpusDir.c_str(), nullptr);
        size_t from = 0;
        std::vector<std::string> ignored;
        for (const Recipe& recipe : ReadRecipes(CrashedListFile(), from, ignored))
            m_crashed.insert(RecipeText(recipe));
        // Its own file too: a run started again after a crash goes on from
        // the corpus it had.
        ReadOtherRuns(true);
    }
    for (const std::string& error : errors) {
        m_stats.errors.push_back(error);
        std::fprintf(m_out, "xsqfuzz: corpus: %s\n", error.c_str());
    }
}

void CFuzzSession::ReadOtherRuns(bool bOwnToo)
{
    std::vector<std::string> errors;
    for (const std::wstring& file : CorpusFilesIn(m_options.corpusDir)) {
        if (file == OwnCorpusFile() && !bOwnToo)
            continue;
        ReplayRecipes(ReadRecipes(file, m_readTo[file], errors));
    }
    for (const std::string& error : errors) {
        m_stats.errors.push_back(error);
        std::fprintf(m_out, "xsqfuzz: corpus: %s\n", error.c_str());
    }
}

FuzzStats CFuzzSession::Run()
{
    m_stats = FuzzStats();
    m_stats.next = m_options.start;
    m_ulStartTick = GetTickCount();
    BeginRunning();
    if (m_options.bGuided)
        ReplayCorpus();
    DWORD ulLastProgress = GetTickCount(), ulLastSync = ulLastProgress;
    for (;;) {
        const DWORD now = GetTickCount();
        if (m_options.count && m_stats.inputs >= m_options.count)
            break;
        if (m_options.seconds > 0 && now - m_ulStartTick >= m_options.seconds * 1000)
            break;
        if (m_options.progressSeconds > 0 && now - ulLastProgress >= m_options.progressSeconds * 1000) {
            ulLastProgress = now;
            const double seconds = (now - m_ulStartTick) / 1000.0;
            std::fprintf(m_out, "xsqfuzz: %llu inputs, %.1f inputs/s, %llu edges, %llu in the corpus, %llu findings\n",
                static_cast<unsigned long long>(m_stats.inputs), m_stats.inputs / seconds,
                static_cast<unsigned long long>(m_edges.Count()), static_cast<unsigned long long>(m_stats.corpus),
                static_cast<unsigned long long>(m_stats.findings));
            std::fflush(m_out);
        }
        if (m_options.bGuided && !m_options.corpusDir.empty() && now - ulLastSync >= m_options.syncSeconds * 1000) {
            ulLastSync = now;
            ReadOtherRuns(false);
            SaveEdges();
        }
        RunInput(Make(m_stats.next), Origin::kNew);
        ++m_stats.inputs;
        ++m_stats.next;
    }
    SaveEdges();
    EndRunning();
    m_stats.seconds = (GetTickCount() - m_ulStartTick) / 1000.0;
    PrintSummary("done");
    return m_stats;
}

FuzzStats CFuzzSession::RunRecipes(const std::vector<Recipe>& recipes)
{
    m_stats = FuzzStats();
    m_ulStartTick = GetTickCount();
    BeginRunning();
    ReplayRecipes(recipes);
    EndRunning();
    m_stats.seconds = (GetTickCount() - m_ulStartTick) / 1000.0;
    PrintSummary("done");
    return m_stats;
}

FuzzStats CFuzzSession::Minimize(const std::vector<Recipe>& recipes, std::vector<Recipe>& kept,
    std::vector<size_t>& added)
{
    m_stats = FuzzStats();
    m_ulStartTick = GetTickCount();
    struct Candidate {
        Recipe recipe;
        std::vector<DWORD> edges;
        size_t size;
    };
    std::vector<Candidate> candidates;
    std::set<std::string> seen;
    BeginRunning();
    for (const Recipe& recipe : recipes) {
        MadeInput made;
        std::string error;
        if (!seen.insert(RecipeText(recipe)).second)
            continue;
        if (!MakeFromRecipe(recipe, made, error)) {
            m_stats.errors.push_back(error);
            continue;
        }
        const std::uint64_t findings = m_stats.findings;
        RunInput(made, Origin::kReplayed);
        ++m_stats.replayed;
        if (m_stats.findings == findings && m_target.Edges())
            candidates.push_back({recipe, CEdgeMap::EdgesOf(m_target.Edges()), made.input.file.size()});
    }
    EndRunning();
    // Greedy cover: the input adding the most edges not yet covered, the
    // smaller file and the shorter recipe first among equals.
    std::vector<bool> covered(kEdgeMapSize * 8, false);
    kept.clear();
    added.clear();
    for (;;) {
        size_t best = candidates.size(), bestGain = 0;
        for (size_t i = 0; i < candidates.size(); ++i) {
            size_t gain = 0;
            for (DWORD edge : candidates[i].edges)
                gain += !covered[edge];
            const Candidate& c = candidates[i];
            const bool bBetter = gain > bestGain ||
                (gain == bestGain && gain > 0 &&
                    (c.size < candidates[best].size ||
                        (c.size == candidates[best].size &&
                            c.recipe.steps.size() < candidates[best].recipe.steps.size())));
            if (bBetter) {
                best = i;
                bestGain = gain;
            }
        }
        if (bestGain == 0)
            break;
        for (DWORD edge : candidates[best].edges)
            covered[edge] = true;
        kept.push_back(candidates[best].recipe);
        added.push_back(bestGain);
        candidates[best].edges.clear();
    }
    m_stats.seconds = (GetTickCount() - m_ulStartTick) / 1000.0;
    return m_stats;
}
