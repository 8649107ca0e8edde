// Every fuzz finding, as a small builder-made file run through the same
// host sequence and checks as the fuzzer's inputs.
#include "FuzzTarget.h"
#include "InputRunner.h"
#include "TestDir.h"
#include "XsqBuilder.h"
#include "ZelResult.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

using B = CXsqBuilder;

struct Finding {
    const char* name;
    // A function, so the file is built when the test runs and not when the table is initialised.
    std::function<FuzzBytes()> file;
    TextWrite write;
    long probeId;
};

const Finding kFindings[] = {
    {"placeholder", [] { return B().AddFrame(B::Utf16Frame("TIT2", u"x")).Build(); }, {zelProp_title, TextWrite::kText, u"y"},
        0x1100},
};

// GoogleTest finds this by argument type and shows the finding's name as the parameter.
void PrintTo(const Finding& finding, std::ostream* os)
{
    *os << finding.name;
}

class FuzzRegression : public TempDirTest, public ::testing::WithParamInterface<Finding> {};

TEST_P(FuzzRegression, FindingKeepsEveryInvariant)
{
    CFuzzTarget target;
    std::string error;
    ASSERT_TRUE(target.Load(CFuzzTarget::DefaultDllPath(), error)) << error;
    // No input guard is passed here, unlike in CFuzzSession::Run.
    CInputRunner runner(target, m_dir.Path(), nullptr);
    const Finding& f = GetParam();
    FuzzInput input;
    input.file = f.file();
    input.write = f.write;
    input.probeId = f.probeId;
    for (const std::string& problem : runner.Run(input))
        ADD_FAILURE() << problem;
}

// The finding's name becomes part of the test name, so GoogleTest needs it to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Findings, FuzzRegression, ::testing::ValuesIn(kFindings),
    [](const ::testing::TestParamInfo<Finding>& info) { return std::string(info.param.name); });

} // namespace
