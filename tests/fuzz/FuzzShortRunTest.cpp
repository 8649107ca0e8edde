// The short fuzz run of the test suite: the repository's corpus replayed
// whole, then inputs mutated from it with a fixed seed, each through the
// plug-in and the property handler; every invariant must hold for each of
// them.
#include "FuzzSession.h"
#include "PluginTest.h"
#include <gtest/gtest.h>

namespace {

const std::uint64_t kSeed = 20240611;
const std::uint64_t kInputs = 1000;

TEST(FuzzShortRun, CorpusAndFixedSeedInputsKeepEveryInvariant)
{
    CFuzzTarget target;
    std::string error;
    ASSERT_TRUE(target.Load(CFuzzTarget::DefaultDllPath(), error)) << error;
    ASSERT_TRUE(target.LoadHandler(CFuzzTarget::HandlerDllPath(), error)) << error;
    FuzzOptions options;
    options.seed = kSeed;
    options.count = kInputs;
    options.progressSeconds = 0;
    options.corpusFile = Narrow2Wide(ZEL_FUZZ_CORPUS_FILE);
    // Generous: a test machine under load must not turn a slow input into a hang.
    options.boundMs = 30000;
    size_t from = 0;
    std::vector<std::string> lineErrors;
    const size_t corpusInputs = ReadRecipes(options.corpusFile, from, lineErrors).size();
    EXPECT_TRUE(lineErrors.empty()) << lineErrors.front();
    CFuzzSession session(target, options, stdout);
    ASSERT_EQ(session.SeedError(), "");
    const FuzzStats stats = session.Run();
    for (const std::string& e : stats.errors)
        ADD_FAILURE() << "corpus: " << e << " (make the corpus again: tools/fuzz --minimize)";
    EXPECT_EQ(stats.replayed, corpusInputs);
    EXPECT_EQ(stats.inputs, kInputs);
    EXPECT_GT(stats.edges, 0u) << "the fuzz DLL recorded no edges";
    EXPECT_EQ(stats.findings, 0u);
    for (const std::string& report : stats.reports)
        ADD_FAILURE() << report;
    std::printf("short run: %llu corpus inputs replayed, %llu more, %llu edges\n",
        static_cast<unsigned long long>(stats.replayed), static_cast<unsigned long long>(stats.inputs),
        static_cast<unsigned long long>(stats.edges));
}

} // namespace
