// Rows for the plug-in object as a whole: description, formats, readability.
#include "SweepCases.h"
#include <climits>
#include <cstring>

namespace BadInputSweep {

// Adds its rows through All, so each expects the same result whether the track is closed, open
// read-only or open read-write. Where A gets no second argument the out-parameters default to
// Kept(): the slots must still hold their sentinels after the call. The lambdas run after this
// function has returned and its local tables are gone, so whatever they need from a table is
// captured by value.
void ObjectCases(CCaseList& list)
{
    list.All(
        "GetPcInfo_NullRecord", [](CSweepTarget& t, Outs&) { return t.Object()->GetPcInfo(nullptr); },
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
        // The closure takes its own copies of both strings; a reference to h would dangle by the
        // time the row runs.
        const std::wstring variable = h.variable, value = h.value;
        list.All(
            h.name,
            [variable, value](CSweepTarget& t, Outs& o) {
                // env stays in scope until GetPcInfo has returned. The fixture behind t was built
                // before the lambda started, so its setup does not run under this setting.
                CScopedEnv env(variable.c_str(), value);
                return t.Object()->GetPcInfo(As<_ZEL_PCINFO>(o.p));
            },
            A(h.hr));
    }
    // One pointer is good and the other null here and in the next row: the good one must not be
    // written before the refusal, so o.p, and l2 below, keep their sentinels.
    list.All(
        "GetFormatInfo_NullCount",
        [](CSweepTarget& t, Outs& o) { return t.Object()->GetFormatInfo(nullptr, As<_ZEL_FORMATINFO>(o.p)); },
        A(E_POINTER));
    list.All(
        "GetFormatInfo_NullRecord",
        [](CSweepTarget& t, Outs& o) { return t.Object()->GetFormatInfo(&o.l2, nullptr); }, A(E_POINTER));
    list.All(
        "GetFormatInfo_BothNull", [](CSweepTarget& t, Outs&) { return t.Object()->GetFormatInfo(nullptr, nullptr); },
        A(E_POINTER));

    list.All(
        "CanRead_NullAnswer", [](CSweepTarget& t, Outs&) { return t.Object()->CanRead(t.Name(kNameSong), nullptr); },
        A(E_POINTER));
    list.All(
        "CanRead_BothNull", [](CSweepTarget& t, Outs&) { return t.Object()->CanRead(nullptr, nullptr); },
        A(E_POINTER));
    // Unlike the two rows above, this failing call does write: the answer pointer is valid, so
    // E_POINTER comes together with notSupported in l1.
    list.All(
        "CanRead_NullName", [](CSweepTarget& t, Outs& o) { return t.Object()->CanRead(nullptr, &o.l1); },
        A(E_POINTER, Answered(zelCanRead_notSupported)));
    // The result tells whether something of that name exists, and the answer says what was found.
    // A name that leads to nothing gives E_INVALIDARG with fileNotFound; a name that exists gives
    // S_OK and a verdict. song.mp3 holds the same bytes as the valid song and is still
    // notSupported, while garbage.xsq has the right extension but wrong contents and is
    // invalidFile.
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
        // Just the enum value is captured. The BSTR belongs to a target, so t.Name looks it up in
        // the target the row is run on.
        const SweepName file = n.file;
        list.All(
            n.name, [file](CSweepTarget& t, Outs& o) { return t.Object()->CanRead(t.Name(file), &o.l1); },
            A(n.hr, Answered(n.answer)));
    }

    // The stubs read nothing and write nothing, whatever they are given.
    list.All(
        "CanPlay_Null", [](CSweepTarget& t, Outs&) { return t.Object()->CanPlay(nullptr, nullptr); },
        A(E_NOTIMPL));
    // With a valid file and a valid answer pointer the stub must still leave l1 at its sentinel.
    list.All(
        "CanPlay_Song", [](CSweepTarget& t, Outs& o) { return t.Object()->CanPlay(t.Name(kNameSong), &o.l1); },
        A(E_NOTIMPL));
    list.All(
        "CanConvertFile_Null",
        [](CSweepTarget& t, Outs&) { return t.Object()->CanConvertFile(nullptr, -1, nullptr, nullptr, nullptr); },
        A(E_NOTIMPL));
    list.All(
        "CanConvertFile_Song",
        [](CSweepTarget& t, Outs& o) {
            // All three long slots are lent to the call, l3 through a cast because the parameter
            // is an unsigned long pointer. None may change, as Kept() is expected.
            return t.Object()->CanConvertFile(t.Name(kNameSong), LONG_MIN, reinterpret_cast<unsigned long*>(&o.l3),
                &o.l1, &o.l2);
        },
        A(E_NOTIMPL));
    list.All(
        "CanConvertMemory_Null",
        [](CSweepTarget& t, Outs&) { return t.Object()->CanConvertMemory(-1, nullptr, -1, nullptr, nullptr, nullptr); },
        A(E_NOTIMPL));
    list.All(
        "CanConvertMemory_BadHeader",
        [](CSweepTarget& t, Outs& o) {
            // The data pointer is 0x5E17, inside the lowest 64 KB of the address space, which
            // Windows keeps unmapped. A stub that read through it would fault instead of returning
            // E_NOTIMPL.
            return t.Object()->CanConvertMemory(LONG_MAX, static_cast<unsigned char*>(kSentinelPointer), 0,
                reinterpret_cast<unsigned long*>(&o.l3), &o.l1, &o.l2);
        },
        A(E_NOTIMPL));
    list.All(
        "SetPcNotifyWindow_Negative",
        [](CSweepTarget& t, Outs&) { return t.Object()->SetPcNotifyWindow(-1, LONG_MIN); }, A(E_NOTIMPL));
    list.All(
        "SetPcNotifyWindow_Largest",
        [](CSweepTarget& t, Outs&) { return t.Object()->SetPcNotifyWindow(LONG_MAX, LONG_MAX); }, A(E_NOTIMPL));
    using ObjectMaker = HRESULT (STDMETHODCALLTYPE ITvxPcObject2::*)(GUID*, void**);
    // Both methods share one signature, so a pointer to member lets a single loop make the null
    // row and the IID_IUnknown row for each.
    const struct {
        const char* name;
        ObjectMaker make;
    } makers[] = {{"GetPlayer", &ITvxPcObject2::GetPlayer}, {"GetConverter", &ITvxPcObject2::GetConverter}};
    for (const auto& m : makers) {
        const ObjectMaker make = m.make;
        list.All(
            std::string(m.name) + "_Null", [make](CSweepTarget& t, Outs&) { return (t.Object()->*make)(nullptr, nullptr); },
            A(E_NOTIMPL));
        // Even IID_IUnknown, which any COM object supports, is refused, and o.p must keep its
        // sentinel, not become null as in the QueryInterface rows below. The cast is needed
        // because the parameter is a non-const GUID pointer; the constant must not be written
        // through it.
        list.All(
            std::string(m.name) + "_Unknown",
            [make](CSweepTarget& t, Outs& o) { return (t.Object()->*make)(const_cast<GUID*>(&IID_IUnknown), &o.p); },
            A(E_NOTIMPL));
    }
    // Init takes any value, so the extremes and -1 all give S_OK. The rows are named
    // Init_80000000, Init_FFFFFFFF and Init_7FFFFFFF.
    for (long value : {LONG_MIN, -1L, LONG_MAX}) {
        list.All(
            "Init_" + Hex(value), [value](CSweepTarget& t, Outs&) { return t.Object()->Init(value); }, A(S_OK));
    }

    // IUnknown of each of the object's interfaces.
    const struct {
        const char* name;
        // Lambdas without a capture convert to plain function pointers. Each getter converts its
        // own interface pointer to the IUnknown base without asking the object, so QueryInterface
        // is called through that interface and not through one common pointer.
        IUnknown* (*get)(CSweepTarget&);
    } faces[] = {
        {"Object2", [](CSweepTarget& t) -> IUnknown* { return t.Object(); }},
        {"File", [](CSweepTarget& t) -> IUnknown* { return t.File(); }},
        {"Default", [](CSweepTarget& t) -> IUnknown* { return t.Default(); }},
    };
    for (const auto& f : faces) {
        IUnknown* (*get)(CSweepTarget&) = f.get;
        // ITvxPcFile is an interface the object does have, since the fixture obtained it the same
        // way; the null out pointer alone causes the refusal.
        list.All(
            std::string("QueryInterface_") + f.name + "_NullOut",
            [get](CSweepTarget& t, Outs&) { return get(t)->QueryInterface(IID_ITvxPcFile, nullptr); }, A(E_POINTER));
        // COM requires the out pointer to be set to null when an interface is refused.
        // PointerCleared therefore wants p null and the three long slots untouched.
        list.All(
            std::string("QueryInterface_") + f.name + "_Dispatch",
            [get](CSweepTarget& t, Outs& o) { return get(t)->QueryInterface(IID_IDispatch, &o.p); },
            A(E_NOINTERFACE, PointerCleared()));
        list.All(
            std::string("QueryInterface_") + f.name + "_ClassFactory",
            [get](CSweepTarget& t, Outs& o) { return get(t)->QueryInterface(IID_IClassFactory, &o.p); },
            A(E_NOINTERFACE, PointerCleared()));
    }
}

} // namespace BadInputSweep
