// Result codes raised by the container reader.
#pragma once
#include <windows.h>

#ifndef XSQ_E_INVALID_FORMAT
// The file is not a ".XSQ" container: no tag of the accepted profile.
#define XSQ_E_INVALID_FORMAT ((HRESULT)0x80000302L)
#endif
#ifndef XSQ_E_UNSUPPORTED_VERSION
// The file's ID3v2 tag is of another version than 2.4.0.
#define XSQ_E_UNSUPPORTED_VERSION ((HRESULT)0x80000303L)
#endif
