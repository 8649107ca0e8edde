// A case of a parameterised test's table, known by its name. gtest shows
// each test's parameter in its listing, and CTest's test names carry that
// text, so a case is shown by its name alone: a table's case type derives
// from CNamedCase (its first initializer is then the name) and its
// instantiation names the tests with CaseName().
#pragma once
#include <ostream>
#include <string>

template <class Text = const char*>
struct CNamedCase {
    Text name;
};

template <class Text>
std::ostream& operator<<(std::ostream& os, const CNamedCase<Text>& c)
{
    return os << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P: each test after its case.
struct CaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const
    {
        return std::string(info.param.name);
    }
};
