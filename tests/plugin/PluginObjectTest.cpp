// The plug-in object as the host sees it: interfaces, description, stubs,
// aggregation.
#include "PluginTest.h"
#include "TestDir.h"

namespace {

// Drives the plug-in's COM object the way a host does: through QueryInterface, a raw vtable slot,
// the description and format records, the unimplemented calls and aggregation. The fixture-based
// tests share m_object, and the version cases reuse it with one host version per run. CScopedEnv
// sets the variable that steers the host side, so it has to exist before GetPcInfo is called. The
// aggregation tests take no fixture and create the class themselves with an outer object. Records
// returned by the plug-in go back through FreePcInfo or FreeFormatInfo.
class PluginObject : public PluginObjectFixture<> {};

TEST_F(PluginObject, AnswersEveryInterfaceWithObjectAndObject2Shared)
{
    // COM identity rests on IID_IUnknown giving the same pointer each time, so this one is held
    // until the end as the reference for the comparisons below.
    IUnknown* unk = nullptr;
    ASSERT_EQ(m_object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    const IID* iids[] = {&IID_ITvxPcXsq, &IID_ITvxPcObject, &IID_ITvxPcObject2, &IID_ITvxPcFile};
    for (const IID* iid : iids) {
        IUnknown* p = nullptr;
        EXPECT_EQ(m_object->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        // Fatal, because the next lines call through p.
        ASSERT_NE(p, nullptr);
        // Every interface leads back to the same identity.
        IUnknown* back = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
        EXPECT_EQ(back, unk);
        back->Release();
        p->Release();
    }
    // Compared as raw addresses: if they are equal, one vtable serves both interfaces, so
    // ITvxPcObject2 can only append methods after those of ITvxPcObject.
    void* o1 = nullptr;
    void* o2 = nullptr;
    m_object->QueryInterface(IID_ITvxPcObject, &o1);
    m_object->QueryInterface(IID_ITvxPcObject2, &o2);
    EXPECT_EQ(o1, o2);
    static_cast<IUnknown*>(o1)->Release();
    static_cast<IUnknown*>(o2)->Release();
    // Starts as a non-null value, so the null check proves that the refused QueryInterface cleared
    // the pointer, as COM demands.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_object->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    unk->Release();
}

TEST_F(PluginObject, Object2SlotTwelveIsInit)
{
    ITvxPcObject2* o2 = nullptr;
    ASSERT_EQ(m_object->QueryInterface(IID_ITvxPcObject2, reinterpret_cast<void**>(&o2)), S_OK);
    // Call through the raw vtable slot the host uses.
    typedef HRESULT(STDMETHODCALLTYPE * InitFn)(void*, long);
    // A COM interface pointer points at its vtable pointer. IUnknown takes slots 0 to 2 and the
    // nine ITvxPcObject methods slots 3 to 11, which puts the first added method at 12.
    void** vtbl = *reinterpret_cast<void***>(o2);
    InitFn init = reinterpret_cast<InitFn>(vtbl[12]);
    // The object is passed by hand as the first argument, which is what a member call does under
    // this calling convention. Large positive and negative arguments are both accepted.
    EXPECT_EQ(init(o2, 0x12345678), S_OK);
    EXPECT_EQ(o2->Init(-1), S_OK);
    o2->Release();
}

// One host version, as the text put into the environment, with the result and the m_Version string
// it must lead to. text is null in the failing rows, where the test returns before reading it.
struct VersionCase {
    const wchar_t* hostVersion;
    HRESULT expected;
    const wchar_t* text;
};

// By the host's version: the bytes gtest prints otherwise are pointers, which move with every build.
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << Wide2Utf8(c.hostVersion);
}

class PluginVersion : public PluginObject, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PluginVersion, VersionTextComesFromHostVersion)
{
    CScopedEnv env(L"ZEL_HOST_TVX_VERSION", GetParam().hostVersion);
    _ZEL_PCINFO* info = reinterpret_cast<_ZEL_PCINFO*>(1);
    HRESULT hr = m_object->GetPcInfo(&info);
    EXPECT_EQ(hr, GetParam().expected);
    if (FAILED(hr)) {
        // A failed call leaves the out-parameter alone: nothing for the host to free.
        EXPECT_EQ(info, reinterpret_cast<_ZEL_PCINFO*>(1));
        return;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_Size, kPcInfoSize);
    EXPECT_STREQ(info->m_Version, GetParam().text);
    EXPECT_STREQ(info->m_Name, L"XSQ Content Plug-In");
    EXPECT_STREQ(info->m_Mfr, L"Vantrel Corporation");
    EXPECT_STREQ(info->m_SrcName, L"XSQ:");
    EXPECT_EQ(info->m_PlayMedia, 0);
    EXPECT_EQ(info->m_PlayCaps, 0);
    EXPECT_EQ(info->m_PlayMode, 0);
    EXPECT_EQ(info->m_ConvertCaps, 0);
    FreePcInfo(info);
}

// The text is the first digit, a dot and the second digit if there is one: 123 gives "1.2" and 7
// gives "7.". The rows 1 and 9999 pass while 0, 10000 and -5 are refused, which pins both ends of
// the range.
INSTANTIATE_TEST_SUITE_P(HostVersions, PluginVersion,
    ::testing::Values(VersionCase{L"37", S_OK, L"3.7"}, VersionCase{L"123", S_OK, L"1.2"},
        VersionCase{L"7", S_OK, L"7."}, VersionCase{L"1", S_OK, L"1."}, VersionCase{L"9999", S_OK, L"9.9"},
        VersionCase{L"0", E_UNEXPECTED, nullptr}, VersionCase{L"10000", E_UNEXPECTED, nullptr},
        VersionCase{L"-5", E_UNEXPECTED, nullptr}),
    [](const ::testing::TestParamInfo<VersionCase>& info) {
        // gtest accepts no minus sign in a test name, so "-5" becomes "Hostm5".
        std::string name = "Host" + Wide2Utf8(info.param.hostVersion);
        for (char& c : name)
            if (c == '-')
                c = 'm';
        return name;
    });

// The environment variable carries an HRESULT for the host side to fail with, and GetPcInfo must
// return that very code instead of one of its own.
TEST_F(PluginObject, HostFailuresPassThroughGetPcInfo)
{
    struct Case {
        const wchar_t* env;
        HRESULT code;
    } cases[] = {
        {L"ZEL_HOST_SYSINFO_CREATE_HR", static_cast<HRESULT>(0x80040154)},
        {L"ZEL_HOST_SYSINFO_CREATE_HR", static_cast<HRESULT>(0x8007000E)},
        {L"ZEL_HOST_SYSINFO_CALL_HR", static_cast<HRESULT>(0x80041111)},
    };
    for (const Case& c : cases) {
        wchar_t text[16];
        // Ten characters such as 0x80040154 plus the terminator fit well within the 16.
        swprintf(text, 16, L"0x%08X", static_cast<unsigned>(c.code));
        // Lives for one pass of the loop, so one case's failure does not carry over into the next.
        CScopedEnv env(c.env, text);
        _ZEL_PCINFO* info = nullptr;
        EXPECT_EQ(m_object->GetPcInfo(&info), c.code) << c.env;
        EXPECT_EQ(info, nullptr);
    }
}

TEST_F(PluginObject, GetPcInfoRefusesNullPointer)
{
    EXPECT_EQ(m_object->GetPcInfo(nullptr), E_POINTER);
}

TEST_F(PluginObject, FormatInfoIsOneXsqRecord)
{
    long count = -1;
    _ZEL_FORMATINFO* formats = nullptr;
    ASSERT_EQ(m_object->GetFormatInfo(&count, &formats), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats[0].m_Size, kFormatInfoSize);
    EXPECT_EQ(formats[0].m_FormatId, 4);
    EXPECT_STREQ(formats[0].m_FormatName, L"XSQ");
    FreeFormatInfo(formats, count);
}

TEST_F(PluginObject, FormatInfoRefusesNullArgumentsWithoutWriting)
{
    // One argument is null at a time, and the other holds a marker that must survive the refusal.
    _ZEL_FORMATINFO* formats = reinterpret_cast<_ZEL_FORMATINFO*>(1);
    EXPECT_EQ(m_object->GetFormatInfo(nullptr, &formats), E_POINTER);
    EXPECT_EQ(formats, reinterpret_cast<_ZEL_FORMATINFO*>(1));
    long count = 77;
    EXPECT_EQ(m_object->GetFormatInfo(&count, nullptr), E_POINTER);
    EXPECT_EQ(count, 77);
}

TEST_F(PluginObject, PlayAndConvertStubsTouchNothing)
{
    // Different values per variable, so a stray write shows up and can be told apart.
    long result = 55;
    long rights = 66;
    unsigned long type = 77;
    void* pv = reinterpret_cast<void*>(88);
    GUID iid = IID_IUnknown;
    const CTestBstr name(L"song.xsq");
    EXPECT_EQ(m_object->CanPlay(name.Get(), &result), E_NOTIMPL);
    EXPECT_EQ(m_object->CanConvertFile(name.Get(), 1, &type, &result, &rights), E_NOTIMPL);
    unsigned char header[4] = {};
    EXPECT_EQ(m_object->CanConvertMemory(4, header, 1, &type, &result, &rights), E_NOTIMPL);
    EXPECT_EQ(m_object->SetPcNotifyWindow(0, 0), E_NOTIMPL);
    EXPECT_EQ(m_object->GetPlayer(&iid, &pv), E_NOTIMPL);
    EXPECT_EQ(m_object->GetConverter(&iid, &pv), E_NOTIMPL);
    // Null arguments are not even looked at.
    EXPECT_EQ(m_object->CanPlay(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(m_object->GetPlayer(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(result, 55);
    EXPECT_EQ(rights, 66);
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(pv, reinterpret_cast<void*>(88));
}

// A minimal outer object that aggregates the plug-in.
class COuter : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // The outer object answers for IUnknown itself; forwarding this would expose the inner
        // identity and break the aggregate.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        // Before creation has filled m_inner there is nothing to ask, hence the null test.
        return m_inner ? m_inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    // Only counts and never deletes, because the tests keep COuter on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --m_ref; }
    IUnknown* m_inner = nullptr;
    ULONG m_ref = 1;
};

TEST(PluginAggregation, OuterObjectMayOnlyAskForIUnknown)
{
    COuter outer;
    void* p = nullptr;
    // An aggregated object must first be asked for IUnknown, since only that pointer lets the
    // outer object control the inner lifetime.
    EXPECT_EQ(CoCreateInstance(CLSID_TvxPcXsq, &outer, CLSCTX_INPROC_SERVER, IID_ITvxPcObject, &p),
        CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
}

TEST(PluginAggregation, InnerInterfacesDelegateToOuter)
{
    COuter outer;
    // m_inner receives the inner object's own IUnknown, the one that does not delegate to outer.
    ASSERT_EQ(CoCreateInstance(CLSID_TvxPcXsq, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                  reinterpret_cast<void**>(&outer.m_inner)),
        S_OK);
    ITvxPcObject* object = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITvxPcObject, reinterpret_cast<void**>(&object)), S_OK);
    // The interface's own IUnknown answers with the outer identity.
    IUnknown* identity = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, &outer);
    identity->Release();
    // A plain AddRef on an inner interface has to show up in the outer count.
    ULONG before = outer.m_ref;
    object->AddRef();
    EXPECT_EQ(outer.m_ref, before + 1);
    object->Release();
    long count = 0;
    _ZEL_FORMATINFO* formats = nullptr;
    EXPECT_EQ(object->GetFormatInfo(&count, &formats), S_OK);
    FreeFormatInfo(formats, count);
    object->Release();
    // The references on object were counted by outer, so this is the last one the inner object has
    // and its count drops to 0.
    EXPECT_EQ(outer.m_inner->Release(), 0u);
}

} // namespace
