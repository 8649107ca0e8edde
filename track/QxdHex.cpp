#include "QxdHex.h"
#include <cstdio>
#include <cwchar>

namespace {

// Appends at most what fits in `cchBound` characters, terminator included.
void AppendBounded(wchar_t* pszDest, const wchar_t* pszTail, size_t cchBound)
{
    size_t length = wcsnlen(pszDest, cchBound);
    for (; length + 1 < cchBound && *pszTail; ++length, ++pszTail)
        pszDest[length] = *pszTail;
    if (length < cchBound)
        pszDest[length] = L'\0';
}

} // namespace

HRESULT CQxdHex::HexFromBinary(wchar_t* pszHex, const unsigned char* pbyData, int nSize)
{
    if (!pbyData)
        return E_POINTER;
    for (int i = 0; i < nSize; ++i) {
        wchar_t scratch[3] = {};
        _snwprintf(scratch, 3, L"%02X", pbyData[i]);
        scratch[2] = L'\0';
        // The digits so far, the two new ones and the terminator.
        AppendBounded(pszHex, scratch, 2 * static_cast<size_t>(i) + 3);
    }
    return S_OK;
}
