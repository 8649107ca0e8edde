// The input through the shell's property handler, the fuzz build of
// ZelXsqShell.dll, on a copy of the file the host sequence started from. A
// read-only stream opens the file exactly when the plug-in's read-only open
// did, answers every property the file browser shows with what the plug-in
// answered (a value it has not is absent), refuses a write and changes
// nothing. A read-write stream with the host's text write makes the file the
// plug-in's write made, or fails where the plug-in's failed and leaves the
// copy as it was. A file with a pending write is left as it is by a
// read-only stream and settled by a read-write one as the plug-in's open
// settled it.
#include "InputRunnerParts.h"
#include "TestDir.h"
#include "WinVariant.h"
#include "ZelXsqDefs.h"
#include <shlwapi.h>
#include <algorithm>

using namespace InputRunnerParts;

namespace {

const DWORD kShellRead = STGM_READ | STGM_SHARE_DENY_NONE;
const DWORD kShellWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// What Initialize answers for a file it does not open.
bool IsDocumentedInitializeFailure(HRESULT hr)
{
    return hr == XSQ_E_INVALID_FORMAT || hr == XSQ_E_UNSUPPORTED_VERSION || hr == E_UNEXPECTED || hr == E_FAIL ||
        hr == E_OUTOFMEMORY;
}

PROPERTYKEY KeyOf(const ZelPropertyInfo& row)
{
    PROPERTYKEY key = {};
    PSPropertyKeyFromString(row.shellKey, &key);
    return key;
}

// What is wrong with the handler's value of a row, given the plug-in's
// answer for it; empty when nothing is.
std::string ShellValueProblem(const ZelPropertyInfo& row, const PropertyAnswer& p, const PROPVARIANT& v)
{
    const bool bText = row.shellForm == zelShell_text || row.shellForm == zelShell_textList;
    if (FAILED(p.hr) || (bText && p.text.empty()))
        return v.vt == VT_EMPTY ? "" : "a value where the plug-in has none";
    switch (row.shellForm) {
    case zelShell_text:
        return v.vt == VT_LPWSTR && v.pwszVal && p.text == v.pwszVal ? "" : "another text";
    case zelShell_textList:
        return v.vt == (VT_VECTOR | VT_LPWSTR) && v.calpwstr.cElems == 1 && v.calpwstr.pElems[0] &&
                p.text == v.calpwstr.pElems[0] ?
            "" :
            "another list";
    case zelShell_count:
        return v.vt == VT_UI4 && static_cast<long>(v.ulVal) == p.i4 ? "" : "another number";
    case zelShell_seconds:
        return v.vt == VT_UI8 && v.uhVal.QuadPart == static_cast<ULONGLONG>(static_cast<ULONG>(p.i4)) * 10000000ULL ?
            "" :
            "another duration";
    default:
        return "a value of a row the file browser does not show";
    }
}

} // namespace

HRESULT CInputRunner::OpenHandler(const std::wstring& path, DWORD grfMode, win::CComPtr<IPropertyStore>& store)
{
    HRESULT hr = m_target.CreateHandler(store);
    if (FAILED(hr)) {
        Fail("harness: cannot create a property handler");
        return hr;
    }
    win::CComPtr<IStream> stream;
    hr = SHCreateStreamOnFileEx(path.c_str(), grfMode, 0, FALSE, nullptr, stream.Put());
    if (FAILED(hr)) {
        Fail("harness: cannot open a stream on the handler's copy");
        return hr;
    }
    win::CComPtr<IInitializeWithStream> init;
    hr = store->QueryInterface(IID_IInitializeWithStream, init.PutVoid());
    return SUCCEEDED(hr) ? init->Initialize(stream.Get(), grfMode) : hr;
}

bool CInputRunner::WriteHandlerCopy(const FuzzBytes& bytes)
{
    if (WriteFileBytes(HandlerCopy(), bytes))
        return true;
    Fail("harness: cannot write the handler's copy of the input");
    return false;
}

std::wstring CInputRunner::HandlerCopy() const
{
    return m_path + L"-shell.xsq";
}

void CInputRunner::SettleThroughHandler(const FuzzInput& input, const FuzzBytes& settled)
{
    if (!m_target.HasHandler() || !WriteHandlerCopy(input.file))
        return;
    const std::wstring copy = HandlerCopy();
    // A read-only stream leaves the file as it is; a read-write one, as the plug-in's open left it.
    const struct {
        DWORD grfMode;
        const char* pszStage;
        const char* pszStream;
        const FuzzBytes& expected;
    } opens[] = {
        {kShellRead, "interrupted write: handler on a read-only stream", "read-only", input.file},
        {kShellWrite, "interrupted write: handler on a read-write stream", "read-write", settled},
    };
    for (const auto& open : opens) {
        Stage(open.pszStage);
        {
            win::CComPtr<IPropertyStore> store;
            const HRESULT hr = OpenHandler(copy, open.grfMode, store);
            if (hr != S_OK && !IsDocumentedInitializeFailure(hr))
                Fail(Format("interrupted write: the handler's Initialize on a %s stream gave %s", open.pszStream,
                    Hr(hr).c_str()));
        }
        for (const std::string& problem : CheckUnchanged(open.expected, ReadAllBytes(copy)))
            Fail(Format("interrupted write: the handler's %s stream left the file otherwise than the plug-in's opens: %s",
                open.pszStream, problem.c_str()));
    }
    DeleteFileW(copy.c_str());
}

void CInputRunner::ThroughHandler(const FuzzInput& input, HRESULT hrOpen, const TrackReading& reading,
    bool bRewritten, const FuzzBytes& after)
{
    if (!m_target.HasHandler() || !WriteHandlerCopy(input.file))
        return;
    const std::wstring copy = HandlerCopy();
    {
        Stage("handler: Initialize on a read-only stream");
        win::CComPtr<IPropertyStore> store;
        const HRESULT hr = OpenHandler(copy, kShellRead, store);
        if (!store.IsValid())
            return;
        if ((hr == S_OK) != (hrOpen == S_OK) || (hr != S_OK && !IsDocumentedInitializeFailure(hr)))
            Fail("handler: Initialize on a read-only stream gave " + Hr(hr) + " where OpenPcFile(readOnly) gave " +
                Hr(hrOpen));
        Stage("handler: GetCount");
        DWORD count = 0, present = 0;
        const HRESULT hrCount = store->GetCount(&count);
        if (hrCount != (hr == S_OK ? S_OK : E_UNEXPECTED))
            Fail("handler: GetCount gave " + Hr(hrCount) + " after Initialize gave " + Hr(hr));
        for (size_t i = 0; hr == S_OK && i < kRows.size(); ++i) {
            const ZelPropertyInfo& row = *ZelPropertyOf(kRows[i].id);
            if (row.shellForm == zelShell_none)
                continue;
            Stage("handler: GetValue");
            win::CPropVariant value;
            const HRESULT hrGet = store->GetValue(KeyOf(row), value.Put());
            present += hrGet == S_OK && value.Get()->vt != VT_EMPTY;
            const std::string problem =
                hrGet == S_OK ? ShellValueProblem(row, reading.props[i], *value.Get()) : "GetValue gave " + Hr(hrGet);
            if (!problem.empty())
                Fail(Format("handler: %ls is %s; the plug-in gave %s", row.shellName, problem.c_str(),
                    reading.props[i].Describe().c_str()));
        }
        if (hr == S_OK && count != present)
            Fail(Format("handler: GetCount gave %lu, %lu properties have a value", static_cast<unsigned long>(count),
                static_cast<unsigned long>(present)));
        if (hr == S_OK) {
            Stage("handler: Commit on a read-only stream (refused)");
            PROPVARIANT title;
            PropVariantInit(&title);
            title.vt = VT_LPWSTR;
            title.pwszVal = const_cast<LPWSTR>(L"refused");
            const HRESULT hrSet = store->SetValue(KeyOf(*ZelPropertyOf(zelProp_title)), title);
            const HRESULT hrCommit = store->Commit();
            if (hrSet != S_OK || hrCommit != STG_E_ACCESSDENIED)
                Fail("handler: a write on a read-only stream gave " + Hr(hrSet) + " and " + Hr(hrCommit) +
                    ", expected S_OK and STG_E_ACCESSDENIED");
        }
    }
    for (const std::string& problem : CheckUnchanged(input.file, ReadAllBytes(copy)))
        Fail("handler: a read-only stream changed the file: " + problem);

    // The host's text write, where the handler has a way to give it: a text,
    // or none. The handler cuts a text where the writer does, but never
    // between the halves of a surrogate pair; and it removes the frame for an
    // empty text, where the plug-in writes an empty one.
    const TextWrite& w = input.write;
    const bool bText = w.kind == TextWrite::kText;
    const bool bRemoval =
        w.kind == TextWrite::kNullBstr || w.kind == TextWrite::kNullValue || w.kind == TextWrite::kZeroValue;
    const ZelPropertyInfo* pRow = ZelPropertyOf(w.propertyId);
    if (hrOpen == S_OK && (bText || bRemoval) && pRow && pRow->shellForm != zelShell_none) {
        const std::u16string text = bText ? UpToZero(w.text) : std::u16string();
        const bool bSplitsAPair = text.size() > 62 && IS_HIGH_SURROGATE(text[61]);
        const std::wstring given = Wide(text);
        const bool bCleared = given.empty();
        PROPVARIANT value;
        PropVariantInit(&value);
        if (!given.empty()) {
            value.vt = VT_LPWSTR;
            value.pwszVal = const_cast<LPWSTR>(given.c_str());
        }
        HRESULT hr = S_OK;
        {
            Stage("handler: the text write on a read-write stream");
            win::CComPtr<IPropertyStore> store;
            hr = OpenHandler(copy, kShellWrite, store);
            if (hr == S_OK)
                hr = store->SetValue(KeyOf(*pRow), value);
            if (SUCCEEDED(hr))
                hr = store->Commit();
        }
        const FuzzBytes made = ReadAllBytes(copy);
        if (bRewritten && hr != S_OK)
            Fail("handler: the text write gave " + Hr(hr) + " where the plug-in's wrote the file");
        else if (bRewritten && bCleared)
            for (const std::string& problem : CheckRewrite(input.file, made, RowOf(w.propertyId)->frame, std::nullopt))
                Fail("handler: clearing the text: " + problem);
        else if (bRewritten && !bSplitsAPair && made != after)
            Fail(Format("handler: the text write made another file (%lu bytes) than the plug-in's (%lu bytes), "
                        "from byte %lu on",
                static_cast<unsigned long>(made.size()), static_cast<unsigned long>(after.size()),
                static_cast<unsigned long>(std::mismatch(made.begin(), made.end(), after.begin(), after.end()).first -
                    made.begin())));
        else if (!bRewritten && SUCCEEDED(hr))
            Fail("handler: the text write succeeded where the plug-in's failed");
        else if (!bRewritten)
            for (const std::string& problem : CheckUnchanged(input.file, made))
                Fail("handler: a failed text write changed the file: " + problem);
    }
    DeleteFileW(copy.c_str());
}
