// Hexadecimal text of a byte run, as the content identifier is shown.
#pragma once
#include <windows.h>

class CQxdHex {
public:
    // Appends two upper-case digits per byte to pszHex, which holds an empty
    // string and room for 2 * nSize + 1 characters. E_POINTER for null data.
    static HRESULT HexFromBinary(wchar_t* pszHex, const unsigned char* pbyData, int nSize);
};
