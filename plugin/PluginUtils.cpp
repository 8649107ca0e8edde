/*
 * Asks the host's TvxSysInfo component for its version number and builds a short text from the
 * leading decimal digits, logging failures.
 */
#include "PluginUtils.h"
#include "ExternalLogModule.h"
#include "WinCom.h"
#include "ZelXsqDefs.h"
#include <cstdio>

HRESULT CPluginUtils::QueryVersion(std::wstring& version)
{
    // Cleared first, so each failure return below leaves the text empty.
    version.clear();
    win::CComPtr<ITvxSysInfo> spTvxSysInfo;
    HRESULT hr = CoCreateInstance(CLSID_TvxSysInfo, nullptr, CLSCTX_ALL, IID_ITvxSysInfo, spTvxSysInfo.PutVoid());
    if (FAILED(hr)) {
        LogToModule("spTvxSysInfo.CoCreateInstance(__uuidof(TvxSysInfo)) is failed %x", hr);
        return hr;
    }
    long nTvxVersion = 0;
    hr = spTvxSysInfo->getTvxVersion(&nTvxVersion);
    if (FAILED(hr)) {
        LogToModule("spTvxSysInfo->getTvxVersion(&nTvxVersion) is failed %x", hr);
        return hr;
    }
    // One unsigned comparison accepts just 1 to 9999: 0 wraps to 4294967295 and negative numbers
    // become huge, so both are rejected.
    if (static_cast<unsigned long>(nTvxVersion) - 1 > 9998) {
        LogToModule("nTvxVersion is invalid %d", nTvxVersion);
        return E_UNEXPECTED;
    }
    // "3.7" from 37, "1.2" from 123, "7." from 7: further digits are not used.
    wchar_t digits[16];
    _snwprintf(digits, 15, L"%ld", nTvxVersion);
    digits[15] = 0;
    version += digits[0];
    version += L'.';
    if (digits[1])
        version += digits[1];
    return hr;
}
