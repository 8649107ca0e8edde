// A raised HRESULT: what a failure site throws once its record is written,
// and what a public operation or the COM boundary catches and answers. A type
// of its own, so that catch takes these and nothing else: an allocation
// failure or a library's exception passes on to the COM boundary.
#pragma once
#include <windows.h>

namespace win {

class CRaisedResult {
public:
    explicit CRaisedResult(HRESULT hr) noexcept : m_hr(hr) {}

    // The value raised: a failure code, or S_FALSE where the tag reader skips
    // a frame.
    HRESULT Result() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

} // namespace win
