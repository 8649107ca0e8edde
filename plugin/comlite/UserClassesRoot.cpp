#include "UserClassesRoot.h"

namespace comlite {

CUserClassesRoot::CUserClassesRoot()
{
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
        m_hKey.Put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hKey.Get());
    m_bOverridden = rc == ERROR_SUCCESS;
    m_hr = HRESULT_FROM_WIN32(rc);
}

CUserClassesRoot::~CUserClassesRoot()
{
    if (m_bOverridden)
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    // The key closes after the override is undone, as its member goes.
}

} // namespace comlite
