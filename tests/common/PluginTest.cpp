/*
 * Changes process-wide state for a test and puts it back, and offers small conversions and
 * clean-up for what the plug-in returns. The constructors of the two scoped classes save the old
 * value before they set the new one, and the destructors write it back. Two objects on the same
 * name must therefore go in reverse order of creation, as locals in one block do.
 */
#include "PluginTest.h"
#include "WideText.h"
#include "WinHandles.h"
#include "WinVariant.h"
#include <vector>

CScopedEnv::CScopedEnv(const wchar_t* name, const std::wstring& value) : m_name(name)
{
    wchar_t old[1024];
    DWORD n = GetEnvironmentVariableW(name, old, 1024);
    m_bHadOld = n > 0 && n < 1024;
    if (m_bHadOld)
        m_old = old;
    SetEnvironmentVariableW(name, value.c_str());
}

CScopedEnv::~CScopedEnv()
{
    // A null value deletes the variable, so one that was not set before is gone again rather than
    // left empty.
    SetEnvironmentVariableW(m_name.c_str(), m_bHadOld ? m_old.c_str() : nullptr);
}

CScopedRegValue::CScopedRegValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
    const void* data, DWORD size)
    : m_root(root), m_key(key), m_name(name)
{
    win::CRegKey owner;
    // A missing key is created here and stays afterwards, since the destructor touches the value
    // alone.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, owner.Put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    const HKEY h = owner.Get();
    DWORD oldSize = 0;
    // The first query gets type and size, the second the data. A separate flag records success,
    // because a value of zero length also leaves `m_old` empty.
    if (RegQueryValueExW(h, name.c_str(), nullptr, &m_oldType, nullptr, &oldSize) == ERROR_SUCCESS) {
        m_old.resize(oldSize);
        m_bHadOld = RegQueryValueExW(h, name.c_str(), nullptr, &m_oldType, m_old.data(), &oldSize) == ERROR_SUCCESS;
    }
    if (type == REG_NONE)
        RegDeleteValueW(h, name.c_str());
    else
        RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

CScopedRegValue::~CScopedRegValue()
{
    win::CRegKey owner;
    if (RegOpenKeyExW(m_root, m_key.c_str(), 0, KEY_WRITE, owner.Put()) != ERROR_SUCCESS)
        return;
    const HKEY h = owner.Get();
    if (m_bHadOld)
        RegSetValueExW(h, m_name.c_str(), 0, m_oldType, m_old.data(), static_cast<DWORD>(m_old.size()));
    else
        RegDeleteValueW(h, m_name.c_str());
}

void FreeVariants(VARIANT* values, long count)
{
    // Each element is cleared, then the block freed, as the holder goes.
    const win::CVariantBlock block(values, count);
}

std::wstring Narrow2Wide(const std::string& s)
{
    return Wide(CP_UTF8, s);
}

std::string Wide2Utf8(const std::wstring& s)
{
    return Narrow(CP_UTF8, s);
}
