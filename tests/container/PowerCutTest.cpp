// Tag writes and their repairs cut off by a power cut at any moment: the
// write calls of a real write are recorded, every state a file system may
// leave of them is built (see PowerCuts.h), and each is recovered through a
// real read-write open, which must leave the old or the new file byte for
// byte. The epochs of each write are spread over several tests, so that
// CTest runs them side by side.
#include "ContainerTest.h"
#include "PowerCutCases.h"
#include "WriteCutter.h"
#include <cstdio>

namespace {

struct Shard {
    const CPowerCutCase* pCase;
    unsigned uShard;
};

std::vector<Shard> AllShards()
{
    std::vector<Shard> shards;
    for (const CPowerCutCase& c : kPowerCutCases)
        for (unsigned s = 0; s < c.uShards; ++s)
            shards.push_back({&c, s});
    return shards;
}

void PrintTo(const Shard& s, std::ostream* os)
{
    *os << s.pCase->pszName << " shard " << s.uShard;
}

class PowerCut : public ContainerTest, public ::testing::WithParamInterface<Shard> {};

TEST_P(PowerCut, EveryStateRecoversToTheOldOrTheNewFile)
{
    const Shard& shard = GetParam();
    CWriteCutter cutter;
    CPowerCutRun run;
    ASSERT_NO_FATAL_FAILURE(run.Prepare(*shard.pCase, m_dir, cutter));
    const CPowerCutTally tally = run.Check([&](size_t epoch) { return epoch % shard.pCase->uShards == shard.uShard; });
    std::printf("%s, shard %u of %u: %s\n", shard.pCase->pszName, shard.uShard + 1, shard.pCase->uShards,
        tally.Line().c_str());
    EXPECT_GT(tally.states, 0u);
    EXPECT_EQ(0u, tally.damaged) << tally.Line() << "\n" << Describe(tally);
}

INSTANTIATE_TEST_SUITE_P(Writes, PowerCut, ::testing::ValuesIn(AllShards()),
    [](const ::testing::TestParamInfo<Shard>& info) {
        return std::string(info.param.pCase->pszName) + std::to_string(info.param.uShard);
    });

} // namespace
