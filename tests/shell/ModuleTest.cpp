// The handler DLL's entry points as COM and regsvr32 call them: its one
// class and no other, the unload query while a handler lives and after, and
// the per-user registration's command line.
#include "HandlerClass.h"
#include "ShellTest.h"
#include "WinHandles.h"

namespace {

// Loads the handler DLL afresh for each test and calls its exports through pointers looked up by
// name, as COM and regsvr32 would. One test follows a class factory and a handler from creation to
// release and asks whether the DLL may unload, and the other feeds DllInstall command lines it
// must refuse.
class ShellModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module.Reset(LoadLibraryW((BinDir() + L"\\ZelXsqShell.dll").c_str()));
        ASSERT_TRUE(m_module.IsValid());
    }
    // Gives null for a missing export, so callers assert the result before using it. Nothing
    // checks that Fn matches the export's real signature and calling convention.
    template <class Fn>
    Fn Export(const char* name)
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_module.Get(), name)));
    }
    win::CModule m_module;
};

TEST_F(ShellModule, ItsClassAloneAndUnloadOnlyWithoutHandlers)
{
    typedef HRESULT(STDAPICALLTYPE * GetClassObjectFn)(REFCLSID, REFIID, void**);
    typedef HRESULT(STDAPICALLTYPE * CanUnloadFn)();
    const auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
    const auto canUnload = Export<CanUnloadFn>("DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnload);
    win::CComPtr<IClassFactory> factory;
    // A real class identifier, but one this DLL does not serve.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_TvxPcXsq, IID_IClassFactory, factory.PutVoid()));
    ASSERT_EQ(S_OK, getClassObject(kXsqPropertyHandlerClass, IID_IClassFactory, factory.PutVoid()));
    win::CComPtr<IPropertyStore> store;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPropertyStore, store.PutVoid()));
    EXPECT_EQ(S_FALSE, canUnload());
    // Both references must go before the second query, as either could keep the DLL in use.
    store.Reset();
    factory.Reset();
    EXPECT_EQ(S_OK, canUnload());
}

TEST_F(ShellModule, DllInstallRefusesEveryCommandLineButUser)
{
    typedef HRESULT(STDAPICALLTYPE * InstallFn)(BOOL, LPCWSTR);
    const auto install = Export<InstallFn>("DllInstall");
    ASSERT_NE(install, nullptr);
    // L"users" and L"user x" begin with the accepted word, so a prefix comparison would let them
    // through. Plain L"user" is not tried, so nothing gets registered.
    for (const wchar_t* line : {static_cast<const wchar_t*>(nullptr), L"", L"machine", L"users", L"user x"}) {
        EXPECT_EQ(install(TRUE, line), E_INVALIDARG) << (line ? line : L"(null)");
        EXPECT_EQ(install(FALSE, line), E_INVALIDARG) << (line ? line : L"(null)");
    }
}

} // namespace
