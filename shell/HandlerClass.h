// The property handler's class, which the file type's handler key names.
#pragma once
#include <windows.h>

// {45C28563-C5ED-40C2-8B4D-3827551E91AD}
inline constexpr CLSID kXsqPropertyHandlerClass = {
    0x45C28563, 0xC5ED, 0x40C2, {0x8B, 0x4D, 0x38, 0x27, 0x55, 0x1E, 0x91, 0xAD}};
