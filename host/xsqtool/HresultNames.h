// Symbolic names of the results the plug-in and COM hand to a host.
#pragma once
#include <windows.h>

const wchar_t* HresultName(HRESULT hr);
