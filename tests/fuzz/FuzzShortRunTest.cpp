// The short fuzz run of the test suite: a fixed seed, so every run makes the
// same inputs, and every invariant must hold for each of them.
#include "FuzzSession.h"
#include <gtest/gtest.h>

namespace {

const std::uint64_t kSeed = 20240611;
const std::uint64_t kInputs = 1000;

TEST(FuzzShortRun, FixedSeedInputsKeepEveryInvariant)
{
    CFuzzTarget target;
    std::string error;
    ASSERT_TRUE(target.Load(CFuzzTarget::DefaultDllPath(), error)) << error;
    FuzzOptions options;
    options.seed = kSeed;
    options.count = kInputs;
    options.progressSeconds = 0;
    // Generous: a test machine under load must not turn a slow input into a hang.
    options.boundMs = 30000;
    CFuzzSession session(target, options, stdout);
    ASSERT_EQ(session.SeedError(), "");
    const FuzzStats stats = session.Run();
    EXPECT_EQ(stats.inputs, kInputs);
    EXPECT_EQ(stats.findings, 0u);
    for (const std::string& report : stats.reports)
        ADD_FAILURE() << report;
}

} // namespace
