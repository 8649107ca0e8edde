// Paths of the host process's main executable (not of this module).
#pragma once
#include <string>

namespace qxLogSys {

// Full path of the executable; empty when it cannot be had.
std::wstring ExecutablePath();
// Drive and directory of the executable, ending in a backslash.
std::wstring ExecutableFolder();

} // namespace qxLogSys
