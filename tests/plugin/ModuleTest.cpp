// The module's exports and resources, reached the way the system loader and
// COM reach them.
#include "PluginTest.h"
#include "TestDir.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* CanUnloadFn)();

std::wstring DllPath()
{
    return BinDir() + L"\\ZelXsq.dll";
}

// Loads the DLL before each test and frees it after. A test must release every interface it got
// before it ends, since the code behind those pointers may be gone after TearDown.
struct Module : ::testing::Test {
    void SetUp() override
    {
        m_module = LoadLibraryW(DllPath().c_str());
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override { FreeLibrary(m_module); }
    FARPROC Export(const char* name) { return GetProcAddress(m_module, name); }
    // GetProcAddress answers a generic FARPROC; the export's real type is
    // known here, and going through void* says the conversion is meant.
    template <typename Fn>
    Fn ExportAs(const char* name)
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(Export(name)));
    }
    HMODULE m_module = nullptr;
};

TEST_F(Module, ExportsHaveTheirOrdinals)
{
    // The order is the expected ordinal order: index 0 is ordinal 1, up to index 3 for ordinal 4.
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    for (int i = 0; i < 4; ++i) {
        FARPROC byName = Export(names[i]);
        ASSERT_NE(byName, nullptr) << names[i];
        // MAKEINTRESOURCEA passes the ordinal in place of a name pointer; equal addresses show
        // that both lead to the same export.
        EXPECT_EQ(GetProcAddress(m_module, MAKEINTRESOURCEA(i + 1)), byName) << names[i];
    }
}

TEST_F(Module, ForeignClassIsNotAvailable)
{
    auto get = ExportAs<GetClassObjectFn>("DllGetClassObject");
    void* p = reinterpret_cast<void*>(1);
    // An interface ID serves as a class ID that the module does not implement.
    EXPECT_EQ(get(IID_IDispatch, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // The factory is made once and kept.
    IClassFactory* again = nullptr;
    get(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&again));
    // Both calls give the same pointer, but each hands out its own reference, hence the two
    // releases.
    EXPECT_EQ(factory, again);
    again->Release();
    factory->Release();
}

TEST_F(Module, ProxyStubFactoryIsServed)
{
    auto get = ExportAs<GetClassObjectFn>("DllGetClassObject");
    IUnknown* psFactory = nullptr;
    // An interface ID is passed where a class ID is expected, and the object that comes back must
    // offer IPSFactoryBuffer, the interface COM uses to create proxies and stubs.
    ASSERT_EQ(get(IID_ITvxPcXsq, IID_IUnknown, reinterpret_cast<void**>(&psFactory)), S_OK);
    IUnknown* buffer = nullptr;
    EXPECT_EQ(psFactory->QueryInterface(IID_IPSFactoryBuffer, reinterpret_cast<void**>(&buffer)), S_OK);
    if (buffer)
        buffer->Release();
    psFactory->Release();
}

TEST_F(Module, CannotUnloadWhileAnObjectLives)
{
    auto canUnload = ExportAs<CanUnloadFn>("DllCanUnloadNow");
    auto get = ExportAs<GetClassObjectFn>("DllGetClassObject");
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITvxPcXsq, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITvxPcFile, reinterpret_cast<void**>(&b)), S_OK);
    // Released first, so that from here on only the two objects can hold the module.
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    a->Release();
    // The second object alone still keeps the module loaded, which shows that objects are counted
    // and not merely flagged.
    EXPECT_EQ(canUnload(), S_FALSE);
    b->Release();
    EXPECT_EQ(canUnload(), S_OK);
    // A LockServer lock counts like an object.
    get(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    // Each LockServer(TRUE) needs its FALSE, or the module would go on refusing to unload after
    // the factory is released.
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(Module, UnknownInterfaceFailsCreationAndLeavesNoObject)
{
    auto canUnload = ExportAs<CanUnloadFn>("DllCanUnloadNow");
    auto get = ExportAs<GetClassObjectFn>("DllGetClassObject");
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // A non-null start value, so that the null found after the call must have been written by it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    factory->Release();
    // The object made for the failed request must be gone again; one left behind would keep the
    // answer at S_FALSE.
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(Module, EmbedsTypeLibraryAndProjectName)
{
    ITypeLib* lib = nullptr;
    // REGKIND_NONE reads the type library out of the DLL without registering it, so the test
    // leaves the registry as it was.
    ASSERT_EQ(LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, &lib), S_OK);
    TLIBATTR* attr = nullptr;
    lib->GetLibAttr(&attr);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_ZELXSQLib));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    lib->ReleaseTLibAttr(attr);
    lib->Release();
    wchar_t text[64] = {};
    // The buffer is filled only if string 100 exists, as LoadStringW answers 0 for a missing one.
    ASSERT_GT(LoadStringW(m_module, 100, text, 64), 0);
    EXPECT_STREQ(text, L"ZelXsq");
    EXPECT_NE(FindResourceW(m_module, MAKEINTRESOURCEW(102), L"REGISTRY"), nullptr);
}

TEST_F(Module, VersionBlockNamesTheProduct)
{
    std::wstring path = DllPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    // Mirrors one entry of the Translation value, two 16-bit words with the language first.
    // VerQueryValueW sets the pointer into `data`, so that buffer must outlive it.
    struct {
        WORD lang, codePage;
    }* translation = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    EXPECT_EQ(translation->codePage, 1200);
    struct Case {
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {{L"CompanyName", L"Vantrel Corporation"}, {L"FileDescription", L"ZelXsq Module"},
        {L"ProductName", L"ZelXsq Module"}, {L"InternalName", L"ZelXsq"}, {L"OriginalFilename", L"ZelXsq.DLL"},
        {L"LegalTrademarks", L"Tarvix"}, {L"OLESelfRegister", L""}};
    for (const Case& c : cases) {
        wchar_t query[128];
        // The string table's key is language and code page as four hex digits each. Code page 1200
        // prints as 04b0, so with language 0x0409 the company name would be sought under
        // \StringFileInfo\040904b0\CompanyName. The language is taken from the file and not
        // checked itself.
        swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->lang, translation->codePage, c.key);
        wchar_t* value = nullptr;
        UINT chars = 0;
        // ASSERT ends the test at a missing key, because `value` would still be null in the
        // comparison that follows.
        ASSERT_TRUE(VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &chars)) << Wide2Utf8(c.key);
        EXPECT_STREQ(value, c.value) << Wide2Utf8(c.key);
    }
}

} // namespace
