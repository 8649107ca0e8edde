// The rows of the bad-input sweep: a call on the plug-in object, and the
// result and out-parameters it must give in each of the three states. Each
// group of interfaces adds its rows to one list.
#pragma once
#include "NamedCase.h"
#include "SweepTarget.h"
#include "ZelXsqDefs.h"
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace BadInputSweep {

// Out-parameters start at these; a value still there was not written.
inline constexpr long kSentinel = 0x5E5E5E5E;
inline void* const kSentinelPointer = reinterpret_cast<void*>(0x5E17);
// The host stand-in's answer for an identifier it does not define.
inline const HRESULT kUndefinedByHost = static_cast<HRESULT>(0x80041234L);
// A state a row does not apply to.
inline const HRESULT kNotApplicable = static_cast<HRESULT>(0x7EEEEEEEL);

// The out-parameter slots a call may write: l2 is always a count, p a block
// or interface; l1 an answer or identifier, l3 an [in] value a stub must not
// touch either.
struct Outs {
    long l1 = kSentinel;
    long l2 = kSentinel;
    long l3 = kSentinel;
    void* p = kSentinelPointer;
    bool operator==(const Outs& o) const { return l1 == o.l1 && l2 == o.l2 && l3 == o.l3 && p == o.p; }
};

void PrintTo(const Outs& o, std::ostream* os);

Outs Kept();
Outs Answered(long answer);
// GetPropertyById after step 3: count 0, no block.
Outs ValueCleared();
// GetPropertyByIndex after step 3: identifier 0 too.
Outs IndexCleared();
Outs PointerCleared();

struct Answer {
    HRESULT hr;
    Outs outs;
};

using SweepCall = std::function<HRESULT(CSweepTarget&, Outs&)>;

struct SweepCase : CNamedCase<std::string> {
    SweepCall call;
    Answer answers[3]; // closed, open read-only, open read-write
};

std::string Hex(long value);
Answer A(HRESULT hr, const Outs& outs = Kept());

inline const Answer kSkip = {kNotApplicable, Outs()};

class CCaseList {
public:
    // Same answer in every state.
    void All(const std::string& name, SweepCall call, const Answer& a) { Each(name, call, a, a, a); }
    // One answer while closed, another in both open states.
    void Open(const std::string& name, SweepCall call, const Answer& closed, const Answer& open)
    {
        Each(name, call, closed, open, open);
    }
    void Each(const std::string& name, SweepCall call, const Answer& closed, const Answer& ro, const Answer& rw)
    {
        m_cases.push_back(SweepCase{name, call, {closed, ro, rw}});
    }
    std::vector<SweepCase> Take() { return std::move(m_cases); }

private:
    std::vector<SweepCase> m_cases;
};

template <class T>
T** As(void*& p)
{
    return reinterpret_cast<T**>(&p);
}

// The rows of each group, in the order the sweep runs them.
void ObjectCases(CCaseList& list);
void OpenCases(CCaseList& list);
void ReadCases(CCaseList& list);
void WriteCases(CCaseList& list);

} // namespace BadInputSweep
