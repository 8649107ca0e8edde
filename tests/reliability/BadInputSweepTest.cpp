// Every method of every interface of the plug-in object, called with null
// pointers, values out of range, values of the wrong type and calls in the
// wrong state, in each of the three states. Each row says the result and what
// the out-parameters hold afterwards in each state; every row must also leave
// the files, the state and the cached values exactly as they were.
#include "NamedCase.h"
#include "SweepCases.h"

namespace {

using namespace BadInputSweep;

std::vector<SweepCase> AllCases()
{
    CCaseList list;
    ObjectCases(list);
    OpenCases(list);
    ReadCases(list);
    WriteCases(list);
    return list.Take();
}

class BadInput : public ::testing::TestWithParam<SweepCase> {};

TEST_P(BadInput, GivesTheDocumentedAnswerAndChangesNothing)
{
    const SweepCase& c = GetParam();
    for (SweepState state : kSweepStates) {
        const Answer& want = c.answers[state];
        if (want.hr == kNotApplicable)
            continue;
        SCOPED_TRACE(SweepStateName(state));
        CSweepTarget target(state);
        ASSERT_TRUE(target.Ready());
        Outs outs;
        EXPECT_EQ(c.call(target, outs), want.hr);
        EXPECT_EQ(outs, want.outs);
        target.ExpectUnchanged();
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, BadInput, ::testing::ValuesIn(AllCases()), CaseName());

} // namespace
