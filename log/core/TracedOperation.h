// The frame of a public operation of a traced class: the trace scope, opened
// only while the class's switch is on, around a body whose raised HRESULT
// (win::CRaisedResult) becomes the operation's result. Nothing else is
// caught here: other exceptions pass on to the COM boundary
// (comlite::ComEntry).
#pragma once
#include "WinResult.h"
#include "TraceScope.h"
#include <windows.h>
#include <optional>

// `Trace` names the class's trace: `kSubject`, `IsOn()` (its switch) and
// `LogSystem()`, which is asked only when the switch is on. `body(hr)` runs
// with the result variable, which starts as S_OK and may be set to anything
// (S_FALSE included); the scope's exit line shows its final value.
template <class Trace, class Body>
HRESULT TracedOperation(const wchar_t* function, Body&& body)
{
    HRESULT hr = S_OK;
    std::optional<CTraceScope> scope;
    if (Trace::IsOn())
        scope.emplace(Trace::kSubject, CTraceScope::kLevel, function, &hr, Trace::LogSystem());
    try {
        body(hr);
    } catch (const win::CRaisedResult& raised) {
        hr = raised.Result();
    }
    return hr;
}
