// Where the plug-in keeps its machine-wide error log, for the test programs
// and the stress harness alike (nothing here needs GoogleTest).
#pragma once
#include <string>

// ZelXsq.log in the folder the plug-in resolves for its error log (its older
// part goes to ".bak"); empty when that folder cannot be had.
std::wstring PluginErrorLogPath();
