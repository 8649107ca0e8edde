// Rows for writing a track: refused texts, read-only and undefined
// identifiers, values of the wrong type or count, and the record write.
#include "SweepCases.h"
#include "PropertyRows.h"
#include <cctype>
#include <climits>
#include <cstring>

namespace BadInputSweep {

namespace {

// A value the host hands to PutPropertyById; the call must neither change
// nor free it.
struct BadValue {
    // Ends the row's name, as in PutPropertyById_Title_I4, so it must differ from the other
    // entries.
    const char* name;
    // PutBad sets this before it calls fill, so fill only has to write the value itself.
    VARTYPE vt;
    // A plain function pointer, so the lambdas in the table cannot capture anything. What they
    // point to has to be global.
    void (*fill)(VARIANT& v);
};

// Targets of the by-reference entries. They are globals so that the addresses stay valid whenever
// a row runs.
BSTR g_byRefText = nullptr;
VARIANT g_byRefVariant;
wchar_t g_wideText[] = L"Changed";

// Each entry goes in with a count of 1, so only its type can be refused. The pointer entries carry
// kSentinelPointer instead of an object of their own. The entries of type VT_EMPTY and VT_NULL
// must be refused too: a removal is asked for with a null VARIANT pointer, not with an empty
// value.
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
    // A raw copy, because VariantCopy would duplicate strings, call AddRef through the sentinel
    // pointers and reject the type 0xFFFF.
    memcpy(&before, &value, sizeof value);
    const HRESULT hr = t.File()->PutPropertyById(id, count, &value);
    EXPECT_EQ(memcmp(&before, &value, sizeof value), 0) << "the host's value was changed";
    return hr;
}

// Sends a value of the right type, so a refusal can only come from the state, the identifier or
// the count.
HRESULT PutText(CSweepTarget& t, long id, long count)
{
    CTestBstr text(L"Changed");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The VARIANT only borrows the string from text, so it is not cleared here.
    value.bstrVal = text.Get();
    return PutChecked(t, id, count, value);
}

HRESULT PutBad(CSweepTarget& t, long id, const BadValue& bad)
{
    VARIANT value;
    // Clears the whole union, since fill may write only part of it: the I2 entry sets two bytes
    // and the rest would otherwise be indeterminate.
    memset(&value, 0, sizeof value);
    value.vt = bad.vt;
    bad.fill(value);
    return PutChecked(t, id, 1, value);
}

} // namespace

// Most rows expect the state to be judged first: E_UNEXPECTED when closed, ZEL_E_READ_ONLY when
// open read-only, and the argument's own code only when open read-write. Undefined identifiers and
// a null record are the exceptions, refused with their own code in the read-only state as well.
void WriteCases(CCaseList& list)
{
    const Answer closed = A(E_UNEXPECTED);
    const Answer readOnly = A(ZEL_E_READ_ONLY);
    // Skipped in the read-write state, where the write is valid and would change the song.
    list.Each(
        "PutPropertyById_TextWhileNotWritable",
        [](CSweepTarget& t, Outs&) { return PutText(t, zelProp_title, 1); }, closed, readOnly, kSkip);
    list.Each(
        "PutPropertyById_RemovalWhileNotWritable",
        [](CSweepTarget& t, Outs&) { return t.File()->PutPropertyById(zelProp_album, 1, nullptr); }, closed, readOnly,
        kSkip);
    // These properties cannot be written in any state, so a read-write track gives ZEL_E_READ_ONLY
    // too.
    for (long id : PropertyIds(false)) {
        list.Each(
            "PutPropertyById_ReadOnlyProperty" + Hex(id),
            [id](CSweepTarget& t, Outs&) { return PutText(t, id, 1); }, closed, readOnly, readOnly);
    }
    for (long id : {0L, -1L, 0x2000L, LONG_MIN, LONG_MAX}) {
        list.Open(
            "PutPropertyById_Undefined" + Hex(id), [id](CSweepTarget& t, Outs&) { return PutText(t, id, 1); },
            closed, A(kUndefinedByHost));
    }
    // Unlike an undefined identifier, an unsupported one is noticed only after the read-only
    // check, so the two open states differ.
    for (long id : NotInTable({0x1105L, 0x1200L, 0x12FFL})) {
        list.Each(
            "PutPropertyById_Unsupported" + Hex(id), [id](CSweepTarget& t, Outs&) { return PutText(t, id, 1); },
            closed, readOnly, A(ZEL_E_UNSUPPORTED_ID));
    }
    // A wrong type or count is found only on a track that may be written.
    for (long id : PropertyIds(true)) {
        // "Title" for title.
        const std::wstring wide = ZelPropertyOf(id)->name;
        // Narrows character by character, which keeps the text only while property names are plain
        // ASCII. The next line also needs the name not to be empty.
        std::string name(wide.begin(), wide.end());
        name[0] = static_cast<char>(toupper(name[0]));
        for (const BadValue& bad : kBadValues) {
            // Points into the static table, so the address is still good when the row runs after
            // this loop.
            const BadValue* pBad = &bad;
            list.Each(
                std::string("PutPropertyById_") + name + "_" + bad.name,
                [id, pBad](CSweepTarget& t, Outs&) { return PutBad(t, id, *pBad); }, closed, readOnly,
                A(E_INVALIDARG));
        }
        // The text itself is valid and only the count is wrong. A count of 0 is refused as well
        // and does not mean removal.
        for (long count : {0L, 2L, -1L, LONG_MIN, LONG_MAX}) {
            list.Each(
                std::string("PutPropertyById_") + name + "_Count" + Hex(count),
                [id, count](CSweepTarget& t, Outs&) { return PutText(t, id, count); }, closed, readOnly,
                A(E_INVALIDARG));
        }
    }

    // The null pointer is found before the read-only state but after the closed one.
    list.Each(
        "PutFileInfo_Null", [](CSweepTarget& t, Outs&) { return t.File()->PutFileInfo(nullptr); }, closed,
        A(E_POINTER), A(E_POINTER));
    list.Each(
        "PutFileInfo_RecordWhileNotWritable",
        [](CSweepTarget& t, Outs&) {
            CTestBstr title(L"Changed");
            _ZEL_TRACKINFO record = {};
            record.m_Size = 0xFFFFFFFF;
            record.m_title = title.Get();
            return t.File()->PutFileInfo(&record);
        },
        closed, readOnly, kSkip);
}

} // namespace BadInputSweep
