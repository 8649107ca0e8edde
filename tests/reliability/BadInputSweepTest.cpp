// Every method of every interface of the plug-in object, called with null
// pointers, values out of range, values of the wrong type and calls in the
// wrong state, in each of the three states. Each row says the result and what
// the out-parameters hold afterwards in each state; every row must also leave
// the files, the state and the cached values exactly as they were.
#include "SweepTarget.h"
#include "ZelResult.h"
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Out-parameters start at these; a value still there was not written.
const long kSentinel = 0x5E5E5E5E;
void* const kSentinelPointer = reinterpret_cast<void*>(0x5E17);
// The host stand-in's answer for an identifier it does not define.
const HRESULT kUndefinedByHost = static_cast<HRESULT>(0x80041234L);
// A state a row does not apply to.
const HRESULT kNotApplicable = static_cast<HRESULT>(0x7EEEEEEEL);

// The out-parameter slots a call may write: l2 is always a count, p a block
// or interface; l1 an answer or identifier, l3 an [in] value a stub must not
// touch either.
struct Outs {
    long l1 = kSentinel;
    long l2 = kSentinel;
    long l3 = kSentinel;
    void* p = kSentinelPointer;
    bool operator==(const Outs& o) const { return l1 == o.l1 && l2 == o.l2 && l3 == o.l3 && p == o.p; }
};

void PrintTo(const Outs& o, std::ostream* os)
{
    char text[96];
    std::snprintf(text, sizeof text, "{l1 0x%lX, l2 0x%lX, l3 0x%lX, p %p}", o.l1, o.l2, o.l3, o.p);
    *os << text;
}

Outs Kept()
{
    return Outs();
}

Outs Answered(long answer)
{
    Outs o;
    o.l1 = answer;
    return o;
}

// GetPropertyById after step 3: count 0, no block.
Outs ValueCleared()
{
    Outs o;
    o.l2 = 0;
    o.p = nullptr;
    return o;
}

// GetPropertyByIndex after step 3: identifier 0 too.
Outs IndexCleared()
{
    Outs o = ValueCleared();
    o.l1 = 0;
    return o;
}

Outs PointerCleared()
{
    Outs o;
    o.p = nullptr;
    return o;
}

struct Answer {
    HRESULT hr;
    Outs outs;
};

using SweepCall = std::function<HRESULT(CSweepTarget&, Outs&)>;

struct SweepCase {
    std::string name;
    SweepCall call;
    Answer answers[3]; // closed, open read-only, open read-write
};

void PrintTo(const SweepCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Hex(long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
}

Answer A(HRESULT hr, const Outs& outs = Kept())
{
    return Answer{hr, outs};
}

const Answer kSkip = {kNotApplicable, Outs()};

class CCaseList {
public:
    // Same answer in every state.
    void All(const std::string& name, SweepCall call, const Answer& a) { Each(name, call, a, a, a); }
    // One answer while closed, another in both open states.
    void Open(const std::string& name, SweepCall call, const Answer& closed, const Answer& open)
    {
        Each(name, call, closed, open, open);
    }
    void Each(const std::string& name, SweepCall call, const Answer& closed, const Answer& ro, const Answer& rw)
    {
        m_cases.push_back(SweepCase{name, call, {closed, ro, rw}});
    }
    std::vector<SweepCase> Take() { return std::move(m_cases); }

private:
    std::vector<SweepCase> m_cases;
};

template <class T>
T** As(void*& p)
{
    return reinterpret_cast<T**>(&p);
}

void ObjectCases(CCaseList& list)
{
    list.All("GetPcInfo_NullRecord", [](CSweepTarget& t, Outs&) { return t.Object()->GetPcInfo(nullptr); },
        A(E_POINTER));
    // Host version numbers outside 1 to 9999, and a host that fails: nothing handed over.
    const struct {
        const char* name;
        const wchar_t* variable;
        const wchar_t* value;
        HRESULT hr;
    } hosts[] = {
        {"GetPcInfo_HostVersionZero", L"ZEL_HOST_TVX_VERSION", L"0", E_UNEXPECTED},
        {"GetPcInfo_HostVersion10000", L"ZEL_HOST_TVX_VERSION", L"10000", E_UNEXPECTED},
        {"GetPcInfo_HostVersionNegative", L"ZEL_HOST_TVX_VERSION", L"-1", E_UNEXPECTED},
        {"GetPcInfo_HostVersionCallFails", L"ZEL_HOST_SYSINFO_CALL_HR", L"0x80045555", static_cast<HRESULT>(0x80045555L)},
        {"GetPcInfo_HostObjectMissing", L"ZEL_HOST_SYSINFO_CREATE_HR", L"0x80040154", REGDB_E_CLASSNOTREG},
    };
    for (const auto& h : hosts) {
        const std::wstring variable = h.variable, value = h.value;
        list.All(h.name,
            [variable, value](CSweepTarget& t, Outs& o) {
                CScopedEnv env(variable.c_str(), value);
                return t.Object()->GetPcInfo(As<_ZEL_PCINFO>(o.p));
            },
            A(h.hr));
    }
    list.All("GetFormatInfo_NullCount",
        [](CSweepTarget& t, Outs& o) { return t.Object()->GetFormatInfo(nullptr, As<_ZEL_FORMATINFO>(o.p)); },
        A(E_POINTER));
    list.All("GetFormatInfo_NullRecord",
        [](CSweepTarget& t, Outs& o) { return t.Object()->GetFormatInfo(&o.l2, nullptr); }, A(E_POINTER));
    list.All("GetFormatInfo_BothNull", [](CSweepTarget& t, Outs&) { return t.Object()->GetFormatInfo(nullptr, nullptr); },
        A(E_POINTER));

    list.All("CanRead_NullAnswer", [](CSweepTarget& t, Outs&) { return t.Object()->CanRead(t.Name(kNameSong), nullptr); },
        A(E_POINTER));
    list.All("CanRead_BothNull", [](CSweepTarget& t, Outs&) { return t.Object()->CanRead(nullptr, nullptr); },
        A(E_POINTER));
    list.All("CanRead_NullName", [](CSweepTarget& t, Outs& o) { return t.Object()->CanRead(nullptr, &o.l1); },
        A(E_POINTER, Answered(zelCanRead_notSupported)));
    const struct {
        const char* name;
        SweepName file;
        HRESULT hr;
        long answer;
    } names[] = {
        {"CanRead_EmptyName", kNameEmpty, E_INVALIDARG, zelCanRead_fileNotFound},
        {"CanRead_MissingFile", kNameMissing, E_INVALIDARG, zelCanRead_fileNotFound},
        {"CanRead_NameTooLong", kNameTooLong, E_INVALIDARG, zelCanRead_fileNotFound},
        {"CanRead_NameHuge", kNameHuge, E_INVALIDARG, zelCanRead_fileNotFound},
        {"CanRead_Wildcard", kNameWildcard, E_INVALIDARG, zelCanRead_fileNotFound},
        {"CanRead_Folder", kNameFolder, S_OK, zelCanRead_notSupported},
        {"CanRead_NotAContainer", kNameGarbage, S_OK, zelCanRead_invalidFile},
        {"CanRead_OtherExtension", kNameOtherType, S_OK, zelCanRead_notSupported},
    };
    for (const auto& n : names) {
        const SweepName file = n.file;
        list.All(n.name, [file](CSweepTarget& t, Outs& o) { return t.Object()->CanRead(t.Name(file), &o.l1); },
            A(n.hr, Answered(n.answer)));
    }

    // The stubs read nothing and write nothing, whatever they are given.
    list.All("CanPlay_Null", [](CSweepTarget& t, Outs&) { return t.Object()->CanPlay(nullptr, nullptr); },
        A(E_NOTIMPL));
    list.All("CanPlay_Song", [](CSweepTarget& t, Outs& o) { return t.Object()->CanPlay(t.Name(kNameSong), &o.l1); },
        A(E_NOTIMPL));
    list.All("CanConvertFile_Null",
        [](CSweepTarget& t, Outs&) { return t.Object()->CanConvertFile(nullptr, -1, nullptr, nullptr, nullptr); },
        A(E_NOTIMPL));
    list.All("CanConvertFile_Song",
        [](CSweepTarget& t, Outs& o) {
            return t.Object()->CanConvertFile(t.Name(kNameSong), LONG_MIN, reinterpret_cast<unsigned long*>(&o.l3),
                &o.l1, &o.l2);
        },
        A(E_NOTIMPL));
    list.All("CanConvertMemory_Null",
        [](CSweepTarget& t, Outs&) { return t.Object()->CanConvertMemory(-1, nullptr, -1, nullptr, nullptr, nullptr); },
        A(E_NOTIMPL));
    list.All("CanConvertMemory_BadHeader",
        [](CSweepTarget& t, Outs& o) {
            return t.Object()->CanConvertMemory(LONG_MAX, static_cast<unsigned char*>(kSentinelPointer), 0,
                reinterpret_cast<unsigned long*>(&o.l3), &o.l1, &o.l2);
        },
        A(E_NOTIMPL));
    list.All("SetPcNotifyWindow_Negative",
        [](CSweepTarget& t, Outs&) { return t.Object()->SetPcNotifyWindow(-1, LONG_MIN); }, A(E_NOTIMPL));
    list.All("SetPcNotifyWindow_Largest",
        [](CSweepTarget& t, Outs&) { return t.Object()->SetPcNotifyWindow(LONG_MAX, LONG_MAX); }, A(E_NOTIMPL));
    list.All("GetPlayer_Null", [](CSweepTarget& t, Outs&) { return t.Object()->GetPlayer(nullptr, nullptr); },
        A(E_NOTIMPL));
    list.All("GetPlayer_Unknown",
        [](CSweepTarget& t, Outs& o) { return t.Object()->GetPlayer(const_cast<GUID*>(&IID_IUnknown), &o.p); },
        A(E_NOTIMPL));
    list.All("GetConverter_Null", [](CSweepTarget& t, Outs&) { return t.Object()->GetConverter(nullptr, nullptr); },
        A(E_NOTIMPL));
    list.All("GetConverter_Unknown",
        [](CSweepTarget& t, Outs& o) { return t.Object()->GetConverter(const_cast<GUID*>(&IID_IUnknown), &o.p); },
        A(E_NOTIMPL));
    for (long value : {LONG_MIN, -1L, LONG_MAX}) {
        list.All("Init_" + Hex(value), [value](CSweepTarget& t, Outs&) { return t.Object()->Init(value); }, A(S_OK));
    }

    // IUnknown of each of the object's interfaces.
    const struct {
        const char* name;
        IUnknown* (*get)(CSweepTarget&);
    } faces[] = {
        {"Object2", [](CSweepTarget& t) -> IUnknown* { return t.Object(); }},
        {"File", [](CSweepTarget& t) -> IUnknown* { return t.File(); }},
        {"Default", [](CSweepTarget& t) -> IUnknown* { return t.Default(); }},
    };
    for (const auto& f : faces) {
        IUnknown* (*get)(CSweepTarget&) = f.get;
        list.All(std::string("QueryInterface_") + f.name + "_NullOut",
            [get](CSweepTarget& t, Outs&) { return get(t)->QueryInterface(IID_ITvxPcFile, nullptr); }, A(E_POINTER));
        list.All(std::string("QueryInterface_") + f.name + "_Dispatch",
            [get](CSweepTarget& t, Outs& o) { return get(t)->QueryInterface(IID_IDispatch, &o.p); },
            A(E_NOINTERFACE, PointerCleared()));
        list.All(std::string("QueryInterface_") + f.name + "_ClassFactory",
            [get](CSweepTarget& t, Outs& o) { return get(t)->QueryInterface(IID_IClassFactory, &o.p); },
            A(E_NOINTERFACE, PointerCleared()));
    }
}

void OpenCases(CCaseList& list)
{
    const Answer refusedWhileOpen = A(E_UNEXPECTED);
    list.Open("OpenPcFile_NullName", [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(nullptr, zelOpen_readOnly); },
        A(E_POINTER), refusedWhileOpen);
    list.Open("OpenPcFile_NullNameBadFlag", [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(nullptr, 0); },
        A(E_POINTER), refusedWhileOpen);
    for (long flag : {0L, 3L, -1L, LONG_MIN, LONG_MAX, 0x101L, 0x10001L}) {
        list.Open("OpenPcFile_Flag" + Hex(flag),
            [flag](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameSong), flag); }, A(E_INVALIDARG),
            refusedWhileOpen);
    }
    // The flag is looked at before the name.
    list.Open("OpenPcFile_MissingFileBadFlag",
        [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameMissing), 0); }, A(E_INVALIDARG),
        refusedWhileOpen);
    const struct {
        const char* name;
        SweepName file;
        HRESULT hr;
    } names[] = {
        {"EmptyName", kNameEmpty, ZEL_E_FILE_NOT_FOUND},
        {"MissingFile", kNameMissing, ZEL_E_FILE_NOT_FOUND},
        {"NameTooLong", kNameTooLong, ZEL_E_FILE_NOT_FOUND},
        {"NameHuge", kNameHuge, ZEL_E_FILE_NOT_FOUND},
        {"Wildcard", kNameWildcard, ZEL_E_FILE_NOT_FOUND},
        {"Folder", kNameFolder, ZEL_E_ACCESS_FAILED},
        {"NotAContainer", kNameGarbage, ZEL_E_ACCESS_FAILED},
    };
    for (const auto& n : names) {
        for (long flag : {static_cast<long>(zelOpen_readOnly), static_cast<long>(zelOpen_readWrite)}) {
            const SweepName file = n.file;
            list.Open(std::string("OpenPcFile_") + n.name + (flag == zelOpen_readOnly ? "_ReadOnly" : "_ReadWrite"),
                [file, flag](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(file), flag); }, A(n.hr),
                refusedWhileOpen);
        }
    }
    list.Each("OpenPcFile_AnotherFileWhileOpen",
        [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameOther), zelOpen_readWrite); }, kSkip,
        refusedWhileOpen, refusedWhileOpen);
    list.Each("OpenPcFile_SameFileWhileOpen",
        [](CSweepTarget& t, Outs&) { return t.File()->OpenPcFile(t.Name(kNameSong), zelOpen_readOnly); }, kSkip,
        refusedWhileOpen, refusedWhileOpen);
}

void ReadCases(CCaseList& list)
{
    const Answer closed = A(E_UNEXPECTED);
    list.Open("GetPropertyCount_Null", [](CSweepTarget& t, Outs&) { return t.File()->GetPropertyCount(nullptr); }, closed,
        A(E_POINTER));
    list.Each("GetPropertyCount_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyCount(&o.l2); }, closed, kSkip, kSkip);

    list.Open("GetPropertyById_NullCount",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(zelProp_title, nullptr, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Open("GetPropertyById_NullValue",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(zelProp_title, &o.l2, nullptr); }, closed,
        A(E_POINTER));
    list.Open("GetPropertyById_BothNull",
        [](CSweepTarget& t, Outs&) { return t.File()->GetPropertyById(zelProp_title, nullptr, nullptr); }, closed,
        A(E_POINTER));
    // Null pointers are refused before the identifier is looked at.
    list.Open("GetPropertyById_NullCountUndefinedId",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(0x2000, nullptr, As<VARIANT>(o.p)); }, closed,
        A(E_POINTER));
    list.Each("GetPropertyById_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(zelProp_title, &o.l2, As<VARIANT>(o.p)); },
        closed, kSkip, kSkip);
    for (long id : {0L, -1L, 0x10FFL, 0x1300L, 0x2000L, LONG_MIN, LONG_MAX}) {
        list.Open("GetPropertyById_Undefined" + Hex(id),
            [id](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(id, &o.l2, As<VARIANT>(o.p)); }, closed,
            A(kUndefinedByHost, ValueCleared()));
    }
    for (long id : {0x1105L, 0x110BL, 0x110EL, 0x1111L, 0x1200L, 0x1205L, 0x1208L, 0x12FFL}) {
        list.Open("GetPropertyById_Unsupported" + Hex(id),
            [id](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyById(id, &o.l2, As<VARIANT>(o.p)); }, closed,
            A(ZEL_E_UNSUPPORTED_ID, ValueCleared()));
    }

    for (long index : {-1L, 13L, 14L, 0x10000L, LONG_MAX, LONG_MIN}) {
        list.Open("GetPropertyByIndex_Index" + Hex(index),
            [index](CSweepTarget& t, Outs& o) {
                return t.File()->GetPropertyByIndex(index, &o.l1, &o.l2, As<VARIANT>(o.p));
            },
            closed, A(E_INVALIDARG, IndexCleared()));
    }
    list.Open("GetPropertyByIndex_NullId",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, nullptr, &o.l2, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Open("GetPropertyByIndex_NullCount",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, &o.l1, nullptr, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Open("GetPropertyByIndex_NullValue",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, &o.l1, &o.l2, nullptr); }, closed,
        A(E_POINTER));
    list.Open("GetPropertyByIndex_NullIdBadIndex",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(13, nullptr, &o.l2, As<VARIANT>(o.p)); },
        closed, A(E_POINTER));
    list.Each("GetPropertyByIndex_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetPropertyByIndex(8, &o.l1, &o.l2, As<VARIANT>(o.p)); },
        closed, kSkip, kSkip);

    list.Open("GetFileInfo_Null", [](CSweepTarget& t, Outs&) { return t.File()->GetFileInfo(nullptr); }, closed,
        A(E_POINTER));
    list.Each("GetFileInfo_WhileClosed",
        [](CSweepTarget& t, Outs& o) { return t.File()->GetFileInfo(As<_ZEL_TRACKINFO>(o.p)); }, closed, kSkip, kSkip);
}

// A value the host hands to PutPropertyById; the call must neither change
// nor free it.
struct BadValue {
    const char* name;
    VARTYPE vt;
    void (*fill)(VARIANT& v);
};

BSTR g_byRefText = nullptr;
VARIANT g_byRefVariant;
wchar_t g_wideText[] = L"Changed";

const BadValue kBadValues[] = {
    {"I4", VT_I4, [](VARIANT& v) { v.lVal = 7; }},
    {"UI4", VT_UI4, [](VARIANT& v) { v.ulVal = 0x10000; }},
    {"I2", VT_I2, [](VARIANT& v) { v.iVal = -1; }},
    {"Bool", VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }},
    {"R8", VT_R8, [](VARIANT& v) { v.dblVal = 1.1; }},
    {"Date", VT_DATE, [](VARIANT& v) { v.date = 40000.1; }},
    {"Currency", VT_CY, [](VARIANT& v) { v.cyVal.int64 = 5; }},
    {"Error", VT_ERROR, [](VARIANT& v) { v.scode = E_FAIL; }},
    {"BstrByRef", VT_BSTR | VT_BYREF, [](VARIANT& v) { v.pbstrVal = &g_byRefText; }},
    {"VariantByRef", VT_VARIANT | VT_BYREF, [](VARIANT& v) { v.pvarVal = &g_byRefVariant; }},
    {"Unknown", VT_UNKNOWN, [](VARIANT& v) { v.punkVal = static_cast<IUnknown*>(kSentinelPointer); }},
    {"Dispatch", VT_DISPATCH, [](VARIANT& v) { v.pdispVal = static_cast<IDispatch*>(kSentinelPointer); }},
    {"ArrayOfBstr", VT_ARRAY | VT_BSTR, [](VARIANT& v) { v.parray = static_cast<SAFEARRAY*>(kSentinelPointer); }},
    {"WideText", VT_LPWSTR, [](VARIANT& v) { v.byref = g_wideText; }},
    {"EmptyWithValue", VT_EMPTY, [](VARIANT& v) { v.lVal = 1; }},
    {"NullWithValue", VT_NULL, [](VARIANT& v) { v.lVal = 1; }},
    {"NoSuchType", 0xFFFF, [](VARIANT& v) { v.lVal = 1; }},
};

// Calls PutPropertyById with a value and checks the value came back as it went.
HRESULT PutChecked(CSweepTarget& t, long id, long count, VARIANT& value)
{
    VARIANT before;
    memcpy(&before, &value, sizeof value);
    const HRESULT hr = t.File()->PutPropertyById(id, count, &value);
    EXPECT_EQ(memcmp(&before, &value, sizeof value), 0) << "the host's value was changed";
    return hr;
}

HRESULT PutText(CSweepTarget& t, long id, long count)
{
    CSweepBstr text(L"Changed");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text.Get();
    return PutChecked(t, id, count, value);
}

HRESULT PutBad(CSweepTarget& t, long id, const BadValue& bad)
{
    VARIANT value;
    memset(&value, 0, sizeof value);
    value.vt = bad.vt;
    bad.fill(value);
    return PutChecked(t, id, 1, value);
}

void WriteCases(CCaseList& list)
{
    const Answer closed = A(E_UNEXPECTED);
    const Answer readOnly = A(ZEL_E_READ_ONLY);
    list.Each("PutPropertyById_TextWhileNotWritable",
        [](CSweepTarget& t, Outs&) { return PutText(t, zelProp_title, 1); }, closed, readOnly, kSkip);
    list.Each("PutPropertyById_RemovalWhileNotWritable",
        [](CSweepTarget& t, Outs&) { return t.File()->PutPropertyById(zelProp_album, 1, nullptr); }, closed, readOnly,
        kSkip);
    const long readOnlyIds[] = {zelProp_duration, zelProp_formatId, zelProp_codecId, zelProp_bitRate, zelProp_fileSize,
        zelProp_channels, zelProp_samplingFrequency, zelProp_srcContentId, zelProp_pcmDataSize, zelProp_srcName};
    for (long id : readOnlyIds) {
        list.Each("PutPropertyById_ReadOnlyProperty" + Hex(id),
            [id](CSweepTarget& t, Outs&) { return PutText(t, id, 1); }, closed, readOnly, readOnly);
    }
    for (long id : {0L, -1L, 0x2000L, LONG_MIN, LONG_MAX}) {
        list.Open("PutPropertyById_Undefined" + Hex(id), [id](CSweepTarget& t, Outs&) { return PutText(t, id, 1); },
            closed, A(kUndefinedByHost));
    }
    for (long id : {0x1105L, 0x1200L, 0x12FFL}) {
        list.Each("PutPropertyById_Unsupported" + Hex(id), [id](CSweepTarget& t, Outs&) { return PutText(t, id, 1); },
            closed, readOnly, A(ZEL_E_UNSUPPORTED_ID));
    }
    // A wrong type or count is found only on a track that may be written.
    const struct {
        const char* name;
        long id;
    } writable[] = {{"Title", zelProp_title}, {"Album", zelProp_album}, {"Artist", zelProp_artist}};
    for (const auto& w : writable) {
        const long id = w.id;
        for (const BadValue& bad : kBadValues) {
            const BadValue* pBad = &bad;
            list.Each(std::string("PutPropertyById_") + w.name + "_" + bad.name,
                [id, pBad](CSweepTarget& t, Outs&) { return PutBad(t, id, *pBad); }, closed, readOnly,
                A(E_INVALIDARG));
        }
        for (long count : {0L, 2L, -1L, LONG_MIN, LONG_MAX}) {
            list.Each(std::string("PutPropertyById_") + w.name + "_Count" + Hex(count),
                [id, count](CSweepTarget& t, Outs&) { return PutText(t, id, count); }, closed, readOnly,
                A(E_INVALIDARG));
        }
    }

    list.Each("PutFileInfo_Null", [](CSweepTarget& t, Outs&) { return t.File()->PutFileInfo(nullptr); }, closed,
        A(E_POINTER), A(E_POINTER));
    list.Each("PutFileInfo_RecordWhileNotWritable",
        [](CSweepTarget& t, Outs&) {
            CSweepBstr title(L"Changed");
            _ZEL_TRACKINFO record = {};
            record.m_Size = 0xFFFFFFFF;
            record.m_title = title.Get();
            return t.File()->PutFileInfo(&record);
        },
        closed, readOnly, kSkip);
}

std::vector<SweepCase> AllCases()
{
    CCaseList list;
    ObjectCases(list);
    OpenCases(list);
    ReadCases(list);
    WriteCases(list);
    return list.Take();
}

class BadInput : public ::testing::TestWithParam<SweepCase> {};

TEST_P(BadInput, GivesTheDocumentedAnswerAndChangesNothing)
{
    const SweepCase& c = GetParam();
    for (SweepState state : kSweepStates) {
        const Answer& want = c.answers[state];
        if (want.hr == kNotApplicable)
            continue;
        SCOPED_TRACE(SweepStateName(state));
        CSweepTarget target(state);
        ASSERT_TRUE(target.Ready());
        Outs outs;
        EXPECT_EQ(c.call(target, outs), want.hr);
        EXPECT_EQ(outs, want.outs);
        target.ExpectUnchanged();
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, BadInput, ::testing::ValuesIn(AllCases()),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

} // namespace
