#include "FuzzSession.h"
#include "InputGuard.h"
#include "InterruptedSeeds.h"
#include "PluginTest.h"
#include "TestDir.h"
#include "ZelXsqDefs.h"
#include <cstdio>

namespace {

// Identifiers for the extra probe: read-only ones of the table, ones the host
// defines but the plug-in does not have, ones the host does not define.
const long kProbeIds[] = {zelProp_duration, zelProp_formatId, zelProp_codecId, zelProp_bitRate, zelProp_fileSize,
    zelProp_channels, zelProp_samplingFrequency, zelProp_srcContentId, zelProp_title, zelProp_album, zelProp_artist,
    zelProp_pcmDataSize, zelProp_srcName, 0x1105, 0x110E, 0x1200, 0x1205, 0x12FF, 0x10FF, 0x1300, 0, -1, 0x7FFFFFFF,
    static_cast<long>(0x80001100)};

// Texts to write: plain, Latin-1, other planes' halves, zeros inside,
// and lengths around the writer's 62-unit cut.
std::u16string MakeText(CRng& rng)
{
    const size_t lengths[] = {0, 1, 5, 61, 62, 63, 64, 126, 200};
    const size_t length = rng.OneIn(2) ? rng.Pick(lengths) : rng.Below(80);
    std::u16string text;
    for (size_t i = 0; i < length; ++i) {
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
    return std::wstring(s.begin(), s.end());
}

} // namespace

CFuzzSession::CFuzzSession(CFuzzTarget& target, const FuzzOptions& options, std::FILE* out)
    : m_target(target), m_options(options), m_out(out), m_corpus(BuildSeedCorpus()), m_mutator(m_corpus)
{
    if (m_options.bInterruptedSeeds && !AddInterruptedSeeds(m_corpus, m_seedError))
        std::fprintf(m_out, "xsqfuzz: no seeds with a pending write: %s\n", m_seedError.c_str());
    for (size_t i = 0; i < m_corpus.size(); ++i)
        (m_corpus[i].pendingNew.empty() ? m_plainSeeds : m_interruptedSeeds).push_back(i);
}

MadeInput CFuzzSession::Make(std::uint64_t index) const
{
    CRng rng(m_options.seed, index);
    MadeInput made;
    // A file with a pending write now and then: each costs several opens.
    const bool bInterrupted = !m_interruptedSeeds.empty() && rng.OneIn(12);
    const std::vector<size_t>& seeds = bInterrupted ? m_interruptedSeeds : m_plainSeeds;
    const SeedFile& seed = m_corpus[seeds[rng.Below(seeds.size())]];
    made.input.file = seed.bytes;
    made.recipe = seed.name + ":";
    // Now and then the seed as it is, so valid files reach the writer often.
    int steps = rng.OneIn(10) ? 0 : 1;
    while (steps && steps < 6 && rng.OneIn(2))
        ++steps;
    std::string mutations;
    if (bInterrupted) {
        made.input.pending = &seed;
        // Mostly the journal alone, whose every damage must leave the file
        // as it is; now and then the rest of the file as well.
        made.input.bJournalOnly = steps == 0 || !rng.OneIn(4);
        made.input.bIntact = steps == 0;
        if (made.input.bJournalOnly)
            m_mutator.MutateJournal(made.input.file, seed.pendingNew.size(), rng, steps, mutations);
    }
    if (!made.input.bJournalOnly)
        m_mutator.Mutate(made.input.file, rng, steps, mutations);
    made.recipe += mutations.empty() ? " as is" : " " + mutations;

    const TextWrite::Kind kinds[] = {TextWrite::kText, TextWrite::kText, TextWrite::kText, TextWrite::kText,
        TextWrite::kText, TextWrite::kText, TextWrite::kText, TextWrite::kNullBstr, TextWrite::kNullValue,
        TextWrite::kZeroValue, TextWrite::kWrongType, TextWrite::kWrongCount};
    const long counts[] = {0, 2, -1, 100, 0x7FFFFFFF};
    const long removalCounts[] = {1, 1, 0, 5, -3};
    const VARTYPE types[] = {VT_I4, VT_EMPTY, VT_UI4, VT_I8, VT_DISPATCH, VT_BSTR | VT_BYREF, VT_ARRAY | VT_BSTR};
    const long texts[] = {zelProp_title, zelProp_title, zelProp_title, zelProp_title, zelProp_artist, zelProp_album};
    made.input.write.propertyId = rng.Pick(texts);
    made.input.write.kind = rng.Pick(kinds);
    made.input.write.text = MakeText(rng);
    made.input.write.count =
        made.input.write.kind == TextWrite::kWrongCount ? rng.Pick(counts) : rng.Pick(removalCounts);
    made.input.write.vt = rng.Pick(types);
    made.input.probeId = rng.Pick(kProbeIds);
    char label[80];
    std::snprintf(label, sizeof label, "seed %llu index %llu", static_cast<unsigned long long>(m_options.seed),
        static_cast<unsigned long long>(index));
    made.label = label;
    const char* const kindNames[] = {"text", "null BSTR", "no VARIANT", "zero value", "not a BSTR", "count not 1"};
    char extra[96];
    std::snprintf(extra, sizeof extra, "; write 0x%lX: %s, %u units; probe 0x%lX", made.input.write.propertyId,
        kindNames[made.input.write.kind], static_cast<unsigned>(made.input.write.text.size()), made.input.probeId);
    made.recipe += extra;
    return made;
}

void CFuzzSession::KeepFinding(const MadeInput& made, const std::string& kind, const std::string& details)
{
    ++m_stats.findings;
    const std::string report = kind + ": " + made.label + " [" + made.recipe + "]: " + details;
    m_stats.reports.push_back(report);
    std::fprintf(m_out, "xsqfuzz: FINDING %s\n", report.c_str());
    std::fflush(m_out);
    if (m_options.findingsDir.empty())
        return;
    char name[96];
    std::snprintf(name, sizeof name, "\\%s-%llu-%llu", kind.c_str(), static_cast<unsigned long long>(m_options.seed),
        static_cast<unsigned long long>(m_stats.next));
    const std::wstring base = m_options.findingsDir + Narrow2WideAscii(name);
    WriteFileBytes(base + L".xsq", made.input.file);
    const std::string text = report + "\nreproduce: tools/fuzz --seed " + std::to_string(m_options.seed) +
        " --index " + std::to_string(m_stats.next) + "\n";
    WriteFileBytes(base + L".txt", FuzzBytes(text.begin(), text.end()));
}

void CFuzzSession::PrintSummary(const char* how) const
{
    const double seconds = (GetTickCount() - m_ulStartTick) / 1000.0;
    std::fprintf(m_out,
        "xsqfuzz: %s inputs=%llu seconds=%.1f rate=%.1f findings=%llu next=%llu opened=%llu rewritten=%llu "
        "invalid=%llu unsupported=%llu\n",
        how, static_cast<unsigned long long>(m_stats.inputs), seconds, seconds > 0 ? m_stats.inputs / seconds : 0.0,
        static_cast<unsigned long long>(m_stats.findings), static_cast<unsigned long long>(m_stats.next),
        static_cast<unsigned long long>(m_stats.opened), static_cast<unsigned long long>(m_stats.rewritten),
        static_cast<unsigned long long>(m_stats.invalid), static_cast<unsigned long long>(m_stats.unsupported));
    std::fflush(m_out);
}

FuzzStats CFuzzSession::Run()
{
    m_stats = FuzzStats();
    m_stats.next = m_options.start;
    m_ulStartTick = GetTickCount();
    CTestDir folder;
    MadeInput current;
    // A crash or a hang ends the process: keep the input and say where to go on.
    CInputGuard guard(m_options.boundMs, [&](const char* kind, const std::string& message) {
        KeepFinding(current, kind, message);
        ++m_stats.inputs;
        ++m_stats.next;
        PrintSummary("ended");
    });
    CInputRunner runner(m_target, folder.Path(), &guard);
    DWORD ulLastProgress = m_ulStartTick;
    for (;;) {
        const DWORD now = GetTickCount();
        if (m_options.count && m_stats.inputs >= m_options.count)
            break;
        if (m_options.seconds > 0 && now - m_ulStartTick >= m_options.seconds * 1000)
            break;
        if (m_options.progressSeconds > 0 && now - ulLastProgress >= m_options.progressSeconds * 1000) {
            ulLastProgress = now;
            const double seconds = (now - m_ulStartTick) / 1000.0;
            std::fprintf(m_out, "xsqfuzz: %llu inputs, %.1f inputs/s, %llu findings\n",
                static_cast<unsigned long long>(m_stats.inputs), m_stats.inputs / seconds,
                static_cast<unsigned long long>(m_stats.findings));
            std::fflush(m_out);
        }
        current = Make(m_stats.next);
        guard.Begin(current.label);
        const std::vector<std::string> problems = runner.Run(current.input);
        guard.End();
        m_stats.invalid += runner.LastOutcome().lCanRead == zelCanRead_invalidFile;
        m_stats.unsupported += runner.LastOutcome().lCanRead == zelCanRead_notSupported;
        m_stats.opened += runner.LastOutcome().bOpened;
        m_stats.rewritten += runner.LastOutcome().bRewritten;
        if (!problems.empty()) {
            std::string details;
            for (const std::string& p : problems)
                details += (details.empty() ? "" : "; ") + p;
            KeepFinding(current, "invariant", details);
        }
        ++m_stats.inputs;
        ++m_stats.next;
    }
    m_stats.seconds = (GetTickCount() - m_ulStartTick) / 1000.0;
    PrintSummary("done");
    return m_stats;
}
