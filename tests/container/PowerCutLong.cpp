// The long run of the power-cut states (tools/power-cuts): the suite's
// cases with more random page patterns, and a growth and its repair on a
// file of the size asked for. Prints the states and the results of each case
// as a table, and every state with its result when asked.
//
//   ZEL_POWER_CUT_MIB    size of the large growth in MiB (default 32)
//   ZEL_POWER_CUT_LIST   1: print every state as it is recovered
#include "PowerCutCases.h"
#include "RecordCapture.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

unsigned long EnvNumber(const char* name, unsigned long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtoul(value, nullptr, 10) : fallback;
}

TEST(PowerCutLong, EveryStateOfEveryCaseRecovers)
{
    const unsigned long mib = EnvNumber("ZEL_POWER_CUT_MIB", 32);
    const bool bList = EnvNumber("ZEL_POWER_CUT_LIST", 0) != 0;
    const std::string growth = "GrowthOf" + std::to_string(mib) + "MiB";
    const std::string repair = "RepairOf" + std::to_string(mib) + "MiBInTheMove";
    std::vector<CPowerCutCase> cases(std::begin(kPowerCutCases), std::end(kPowerCutCases));
    const size_t payload = static_cast<size_t>(mib) << 20;
    cases.push_back({growth.c_str(), 100, payload, CPowerCutCase::kWrite, 1, {10, 3, 11}});
    cases.push_back({repair.c_str(), 100, payload, CPowerCutCase::kRepairInTheMove, 1, {10, 3, 12}});
    for (CPowerCutCase& c : cases)
        c.options.uRandomPatterns = 8;

    CRecordCapture records;
    CPowerCutTally total;
    std::printf("| case | epochs | states | old | new | damaged |\n|---|---|---|---|---|---|\n");
    for (const CPowerCutCase& c : cases) {
        CTestDir dir;
        CWriteCutter cutter;
        CPowerCutRun run;
        ASSERT_NO_FATAL_FAILURE(run.Prepare(c, dir, cutter)) << c.pszName;
        size_t damagedBefore = 0;
        const CPowerCutTally tally = run.Check([](size_t) { return true; }, [&](const std::string& what, const CPowerCutTally& so) {
            if (bList)
                std::printf("  %s, %s: %s\n", c.pszName, what.c_str(), so.damaged > damagedBefore ? "DAMAGED" : "old or new");
            damagedBefore = so.damaged;
            records.Clear();
        });
        std::printf("| %s | %u | %u | %u | %u | %u |\n", c.pszName, static_cast<unsigned>(run.EpochCount()),
            static_cast<unsigned>(tally.states), static_cast<unsigned>(tally.oldFiles),
            static_cast<unsigned>(tally.newFiles), static_cast<unsigned>(tally.damaged));
        std::fflush(stdout);
        EXPECT_EQ(0u, tally.damaged) << c.pszName << ": " << tally.Line() << "\n" << Describe(tally);
        total.Add(tally);
    }
    std::printf("all cases: %s\n", total.Line().c_str());
}

} // namespace
