// Helpers for tests that drive the real plug-in DLL through COM.
#pragma once
#include "HostRecords.h"
#include "PluginErrorLog.h"
#include "WinCom.h"
#include "ZelXsq.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Creates a plug-in object by its class id and queries interface T.
template <class T>
T* CreatePlugin(REFIID iid)
{
    T* p = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p));
    EXPECT_EQ(hr, S_OK) << "CoCreateInstance of the plug-in";
    return p;
}

// Base fixture: every test gets a plug-in object of its own, released after
// it. `Base` adds what else a test needs (TempDirTest for a folder).
template <class Base = ::testing::Test>
class PluginObjectFixture : public Base {
protected:
    void SetUp() override
    {
        m_object = CreatePlugin<ITvxPcObject>(IID_ITvxPcObject);
        ASSERT_NE(m_object, nullptr);
    }
    void TearDown() override
    {
        if (m_object) m_object->Release();
    }
    ITvxPcObject* m_object = nullptr;
};

// A BSTR copy of a text for one call, freed when it goes.
class CTestBstr : public win::CBstr {
public:
    explicit CTestBstr(const std::wstring& text) : win::CBstr(win::AllocBstr(text)) {}
};

// Sets an environment variable of this process for the life of the object;
// the host stand-in reads its behaviour from these.
class CScopedEnv {
public:
    CScopedEnv(const wchar_t* name, const std::wstring& value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_bHadOld;
};

// Sets (or deletes, with type REG_NONE) a registry value and puts back what was
// there before when destroyed.
class CScopedRegValue {
public:
    CScopedRegValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
        DWORD size);
    ~CScopedRegValue();
    CScopedRegValue(const CScopedRegValue&) = delete;
    CScopedRegValue& operator=(const CScopedRegValue&) = delete;

private:
    HKEY m_root;
    std::wstring m_key, m_name;
    bool m_bHadOld = false;
    DWORD m_oldType = 0;
    std::vector<unsigned char> m_old;
};

// Frees a variant block the way the host does (the records go with the
// functions of HostRecords.h).
void FreeVariants(VARIANT* values, long count);
std::wstring Narrow2Wide(const std::string& s);
std::string Wide2Utf8(const std::wstring& s);
