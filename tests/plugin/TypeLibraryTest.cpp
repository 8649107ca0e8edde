// The registered type library read back as the host's tools see it.
#include "PluginTest.h"
#include <oleauto.h>
#include <vector>

namespace {

// Loads the registered type library and checks its names, help strings, method slots, coclass and
// record sizes against fixed expectations. The fixture opens version 1.0 before each test and
// releases it afterwards, so the plug-in has to be registered beforehand. From m_lib the tests go
// to an ITypeInfo and on to its attributes, which must be given back to the same ITypeInfo before
// that is released. The static assertions at the end hold the C++ records to the same sizes as the
// library's.
struct TypeLib : ::testing::Test {
    void SetUp() override { ASSERT_EQ(LoadRegTypeLib(LIBID_ZELXSQLib, 1, 0, 0, &m_lib), S_OK); }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed, and then m_lib is still null.
        if (m_lib) m_lib->Release();
    }

    // Gives the help text of a member, or of the type itself for MEMBERID_NIL. The result is a
    // copy because the BSTR goes away with help; a missing text becomes an empty string.
    std::wstring HelpString(ITypeInfo* info, MEMBERID id)
    {
        win::CBstr help;
        info->GetDocumentation(id, nullptr, help.Put(), nullptr, nullptr);
        return help ? help.Get() : L"";
    }

    ITypeLib* m_lib = nullptr;
};

TEST_F(TypeLib, LibraryHasItsHelpString)
{
    win::CBstr name, help;
    // Index -1 asks for the library's own documentation instead of that of one of its types.
    ASSERT_EQ(m_lib->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_STREQ(name.Get(), L"ZELXSQLib");
    EXPECT_STREQ(help.Get(), L"ZelXsq 1.0 Type Library");
}

// The methods stand in vtable order without the three of IUnknown; an empty list means the
// interface adds none.
struct InterfaceCase {
    const IID* iid;
    const wchar_t* help;
    std::vector<const wchar_t*> methods;
};

TEST_F(TypeLib, InterfacesListTheirMethodsInSlotOrder)
{
    const InterfaceCase cases[] = {
        {&IID_ITvxPcXsq, L"ITvxPcXsq Interface", {}},
        {&IID_ITvxPcObject, L"ITvxPcObject Interface",
            {L"GetPcInfo", L"GetFormatInfo", L"CanRead", L"CanPlay", L"CanConvertFile", L"CanConvertMemory",
                L"SetPcNotifyWindow", L"GetPlayer", L"GetConverter"}},
        {&IID_ITvxPcFile, L"ITvxPcFile Interface",
            {L"OpenPcFile", L"ClosePcFile", L"GetPropertyById", L"PutPropertyById", L"GetPropertyCount",
                L"GetPropertyByIndex", L"GetFileInfo", L"PutFileInfo"}},
    };
    for (const InterfaceCase& c : cases) {
        ITypeInfo* info = nullptr;
        ASSERT_EQ(m_lib->GetTypeInfoOfGuid(*c.iid, &info), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_INTERFACE) << "not a dispatch or dual interface";
        // Counts just the interface's own functions, not the inherited ones: 9 for ITvxPcObject
        // and 0 for ITvxPcXsq.
        EXPECT_EQ(attr->cFuncs, c.methods.size());
        EXPECT_EQ(HelpString(info, MEMBERID_NIL), c.help);
        // Derives directly from IUnknown.
        HREFTYPE baseRef = 0;
        // For an interface, implemented type 0 is its base interface.
        ASSERT_EQ(info->GetRefTypeOfImplType(0, &baseRef), S_OK);
        ITypeInfo* base = nullptr;
        ASSERT_EQ(info->GetRefTypeInfo(baseRef, &base), S_OK);
        TYPEATTR* baseAttr = nullptr;
        base->GetTypeAttr(&baseAttr);
        EXPECT_TRUE(IsEqualIID(baseAttr->guid, IID_IUnknown));
        base->ReleaseTypeAttr(baseAttr);
        base->Release();
        // Bounded by both counts, so a mismatch already reported above cannot read past the end of
        // either list.
        for (UINT i = 0; i < attr->cFuncs && i < c.methods.size(); ++i) {
            FUNCDESC* func = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
            win::CBstr name;
            UINT got = 0;
            // The first name is the method's and the parameters follow, so room for one is enough.
            info->GetNames(func->memid, name.Put(), 1, &got);
            EXPECT_STREQ(name.Get(), c.methods[i]);
            // oVft is a byte offset. With 4-byte pointers GetPcInfo (i = 0) sits at 12 and CanRead
            // (i = 2) at 20, right after the IUnknown slots.
            EXPECT_EQ(func->oVft, static_cast<SHORT>((3 + i) * sizeof(void*))) << "slot of " << Wide2Utf8(name.Get());
            EXPECT_EQ(HelpString(info, func->memid), std::wstring(L"Method ") + c.methods[i]);
            info->ReleaseFuncDesc(func);
        }
        info->ReleaseTypeAttr(attr);
        info->Release();
    }
}

TEST_F(TypeLib, Object2IsNotInTheLibrary)
{
    ITypeInfo* info = nullptr;
    // The object answers for ITvxPcObject2 through QueryInterface, but the library must not
    // describe it.
    EXPECT_NE(m_lib->GetTypeInfoOfGuid(IID_ITvxPcObject2, &info), S_OK);
    if (info)
        info->Release();
}

TEST_F(TypeLib, CoclassImplementsThreeInterfacesWithDefault)
{
    ITypeInfo* info = nullptr;
    ASSERT_EQ(m_lib->GetTypeInfoOfGuid(CLSID_TvxPcXsq, &info), S_OK);
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // Fatal, because the loop below reads exactly three entries.
    ASSERT_EQ(attr->cImplTypes, 3);
    EXPECT_EQ(HelpString(info, MEMBERID_NIL), L"TvxPcXsq Class");
    const IID* expected[] = {&IID_ITvxPcXsq, &IID_ITvxPcObject, &IID_ITvxPcFile};
    for (UINT i = 0; i < 3; ++i) {
        HREFTYPE ref = 0;
        info->GetRefTypeOfImplType(i, &ref);
        ITypeInfo* impl = nullptr;
        info->GetRefTypeInfo(ref, &impl);
        TYPEATTR* implAttr = nullptr;
        impl->GetTypeAttr(&implAttr);
        EXPECT_TRUE(IsEqualIID(implAttr->guid, *expected[i])) << i;
        INT flags = 0;
        info->GetImplTypeFlags(i, &flags);
        // Only the first entry, ITvxPcXsq, may carry the default flag.
        EXPECT_EQ((flags & IMPLTYPEFLAG_FDEFAULT) != 0, i == 0) << i;
        impl->ReleaseTypeAttr(implAttr);
        impl->Release();
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
}

TEST_F(TypeLib, RecordsHaveTheHostLayout)
{
    struct Case {
        const wchar_t* name;
        ULONG size;
        UINT fields;
    } cases[] = {{L"_ZEL_PCINFO", kPcInfoSize, 9}, {L"_ZEL_FORMATINFO", kFormatInfoSize, 3},
        {L"_ZEL_TRACKINFO", kTrackInfoSize, 21}};
    for (const Case& c : cases) {
        ITypeInfo* info = nullptr;
        MEMBERID id = 0;
        USHORT found = 1;
        std::wstring name = c.name;
        ASSERT_EQ(m_lib->FindName(&name[0], 0, &info, &id, &found), S_OK);
        ASSERT_EQ(found, 1);
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        // The typedef may come first; follow it to the record.
        if (attr->typekind == TKIND_ALIAS) {
            ITypeInfo* rec = nullptr;
            info->GetRefTypeInfo(attr->tdescAlias.hreftype, &rec);
            info->ReleaseTypeAttr(attr);
            info->Release();
            info = rec;
            info->GetTypeAttr(&attr);
        }
        EXPECT_EQ(attr->typekind, TKIND_RECORD) << Wide2Utf8(c.name);
        EXPECT_EQ(attr->cbSizeInstance, c.size) << Wide2Utf8(c.name);
        EXPECT_EQ(attr->cVars, c.fields) << Wide2Utf8(c.name);
        info->ReleaseTypeAttr(attr);
        info->Release();
    }
}

static_assert(sizeof(_ZEL_PCINFO) == kPcInfoSize && sizeof(_ZEL_FORMATINFO) == kFormatInfoSize &&
        sizeof(_ZEL_TRACKINFO) == kTrackInfoSize,
    "records as the host lays them out");
#ifdef _WIN64
static_assert(offsetof(_ZEL_TRACKINFO, m_SrcName) == 48 && offsetof(_ZEL_TRACKINFO, m_artist_principal) == 112,
    "track record offsets");
#else
static_assert(offsetof(_ZEL_TRACKINFO, m_SrcName) == 44 && offsetof(_ZEL_TRACKINFO, m_artist_principal) == 76,
    "track record offsets");
#endif

} // namespace
