/*
 * Creates a key under HKEY_CURRENT_USER, redirects HKEY_LOCAL_MACHINE to it, and undoes both on
 * destruction. If either step fails the object stays inactive and the real machine key remains in
 * view, so a test must check IsActive before it writes.
 */
#include "MachineKeyOverride.h"

CMachineKeyOverride::CMachineKeyOverride()
{
    static volatile LONG counter = 0;
    m_path = L"Software\\ZelXsqTests\\Machine-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(InterlockedIncrement(&counter));
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, m_hKey.Put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    m_bActive = RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_hKey.Get()) == ERROR_SUCCESS;
}

CMachineKeyOverride::~CMachineKeyOverride()
{
    // The redirection ends before the key behind it is closed and deleted.
    if (m_bActive)
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    m_hKey.Reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    // Goes only once no other test holds a key below it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZelXsqTests");
}
