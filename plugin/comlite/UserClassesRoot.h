// HKEY_CURRENT_USER\Software\Classes standing in for HKEY_CLASSES_ROOT in this
// process while the object lives, for per-user registration: the proxy/stub
// and type-library registration of the system write to HKCR themselves.
#pragma once
#include "WinHandles.h"
#include <windows.h>

namespace comlite {

class CUserClassesRoot {
public:
    CUserClassesRoot();
    ~CUserClassesRoot();
    CUserClassesRoot(const CUserClassesRoot&) = delete;
    CUserClassesRoot& operator=(const CUserClassesRoot&) = delete;

    // S_OK when the key is open and HKCR is redirected to it.
    HRESULT Status() const { return m_hr; }
    HKEY Key() const { return m_hKey.Get(); }

private:
    win::CRegKey m_hKey;
    HRESULT m_hr = E_UNEXPECTED;
    bool m_bOverridden = false;
};

} // namespace comlite
