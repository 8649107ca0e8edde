// Points HKEY_LOCAL_MACHINE of this process at a fresh key of its own under
// HKEY_CURRENT_USER for the life of the object, so tests of values the code
// reads from HKLM change nothing machine-wide and can run side by side.
#pragma once
#include "WinHandles.h"
#include <windows.h>
#include <string>

class CMachineKeyOverride {
public:
    CMachineKeyOverride();
    ~CMachineKeyOverride();
    CMachineKeyOverride(const CMachineKeyOverride&) = delete;
    CMachineKeyOverride& operator=(const CMachineKeyOverride&) = delete;

    bool IsActive() const { return m_bActive; }

private:
    std::wstring m_path;
    win::CRegKey m_hKey;
    bool m_bActive = false;
};
