// Symbolic names of the results the plug-in and COM hand to a host.
#pragma once
#include <windows.h>
#include <string>

const wchar_t* HresultName(HRESULT hr);
// What the result means, in a few words: the plug-in's own codes from our
// table, everything else from the system's message table (may be empty).
std::wstring HresultMessage(HRESULT hr);
