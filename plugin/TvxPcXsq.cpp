/*
 * Answers the host's COM calls for XSQ content: it describes the plug-in and its one format,
 * judges whether a file can be read, and passes per-file calls to m_fringe. An object has two
 * IUnknowns: the one of its interfaces only delegates to m_pControlling, while m_inner works on
 * the count m_lRef and finds interfaces. CreateInstance makes the object, and the last release
 * through m_inner destroys it. Beyond the IUnknown methods, a host call names itself, opens a
 * trace scope on its hr and runs its work inside ComEntry, so a raised failure comes back as an
 * HRESULT.
 */
#include "TvxPcXsq.h"
#include "ComEntryGuard.h"
#include "ComModule.h"
#include "ErrorRecord.h"
#include "LogStartup.h"
#include "PluginUtils.h"
#include "TraceScope.h"
#include "WinCom.h"
#include "ZelXsqDefs.h"
#include <shlwapi.h>
#include <iterator>
#include <new>

#define ZEL_SOURCE_FILE L".\\TvxPcXsq"
#define ZEL_LOG_SYSTEM() ZelMainLogSystem()
#define PCXSQ_SCOPE(result) ZEL_TRACE_SCOPE(g_bTraceSwitch, L"CTvxPcXsq", result)

namespace {
const wchar_t kPluginName[] = L"XSQ Content Plug-In";
const wchar_t kManufacturer[] = L"Vantrel Corporation";
const wchar_t kSourceName[] = L"XSQ:";
const wchar_t kFormatName[] = L"XSQ";
// The one extension CanRead looks at, compared without regard to case.
const wchar_t kExtension[] = L".XSQ";

// A new string for a record the host gets. It stays in its holder until the
// whole record is made: a record goes out complete or not at all.
win::CBstr RecordText(const wchar_t* pszText, const wchar_t* zelFunction)
{
    win::CBstr text(SysAllocString(pszText));
    if (!text) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
    return text;
}
} // namespace

// Without an outer object the controlling unknown is the object's own m_inner, so the delegating
// methods need no second path. An outer object is not AddRef'd: it already owns this one, and a
// counted pointer back would keep both alive for good. The count starts at 0; CreateInstance takes
// the first reference.
CTvxPcXsq::CTvxPcXsq(IUnknown* pOuter) : m_inner(this), m_pControlling(pOuter ? pOuter : &m_inner)
{
    // Pairs with the Unlock in the destructor, so a living object counts once in the module's lock
    // count.
    comlite::g_module.Lock();
    ZEL_FUNCTION(L"CTvxPcXsq::CTvxPcXsq");
    HRESULT hr = S_OK;
    PCXSQ_SCOPE(&hr);
}

CTvxPcXsq::~CTvxPcXsq()
{
    comlite::g_module.Unlock();
}

HRESULT CTvxPcXsq::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv)
{
    CTvxPcXsq* object = new (std::nothrow) CTvxPcXsq(pOuter);
    if (!object)
        return E_OUTOFMEMORY;
    // Hold the object across FinalConstruct so nothing it does can free it.
    object->m_inner.AddRef();
    // Stand-alone, the count is 1 from the AddRef, 2 after the query and 1 after the Release,
    // which is the caller's reference. If FinalConstruct or the query fails, the same Release goes
    // from 1 to 0 and destroys the object, so failure needs no clean-up of its own.
    HRESULT hr = object->FinalConstruct();
    if (SUCCEEDED(hr))
        hr = object->m_inner.QueryInterface(riid, ppv);
    object->m_inner.Release();
    return hr;
}

HRESULT CTvxPcXsq::FinalConstruct()
{
    ZEL_FUNCTION(L"CTvxPcXsq::FinalConstruct");
    HRESULT hr = S_OK;
    PCXSQ_SCOPE(&hr);
    return hr;
}

// Called by the inner Release just before the delete, also after a failed FinalConstruct, so it
// must not assume a completed construction.
void CTvxPcXsq::FinalRelease()
{
    ZEL_FUNCTION(L"CTvxPcXsq::FinalRelease");
    HRESULT hr = S_OK;
    PCXSQ_SCOPE(&hr);
}

// IID_IUnknown answers m_inner, because an outer object needs an unknown that does not lead back
// to itself. For the other interfaces found->AddRef() reaches the controlling unknown, so their
// references count there. An unsupported riid leaves found, and with it *ppv, null.
HRESULT CTvxPcXsq::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    IUnknown* found = nullptr;
    if (IsEqualIID(riid, IID_IUnknown))
        found = &m_inner;
    else if (IsEqualIID(riid, IID_ITvxPcXsq))
        found = static_cast<ITvxPcXsq*>(this);
    else if (IsEqualIID(riid, IID_ITvxPcObject) || IsEqualIID(riid, IID_ITvxPcObject2))
        found = static_cast<ITvxPcObject2*>(this);
    else if (IsEqualIID(riid, IID_ITvxPcFile))
        found = static_cast<ITvxPcFile*>(this);
    *ppv = found;
    if (!found)
        return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::CInnerUnknown::QueryInterface(REFIID riid, void** ppv)
{
    return comlite::ComEntry([&] { return m_pOwner->InternalQueryInterface(riid, ppv); });
}

ULONG STDMETHODCALLTYPE CTvxPcXsq::CInnerUnknown::AddRef()
{
    return InterlockedIncrement(&m_pOwner->m_lRef);
}

ULONG STDMETHODCALLTYPE CTvxPcXsq::CInnerUnknown::Release()
{
    LONG n = InterlockedDecrement(&m_pOwner->m_lRef);
    if (n == 0) {
        // Guard against a re-entrant release while the object tears down.
        m_pOwner->m_lRef = 1;
        // With the count put back to 1, an AddRef and Release pair made in here goes 1, 2, 1.
        // Starting from 0 it would come back to 0 and delete the object a second time.
        m_pOwner->FinalRelease();
        delete m_pOwner;
    }
    // The local n is returned because after the delete this inner object, a member of its owner,
    // is gone too.
    return n;
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::QueryInterface(REFIID riid, void** ppv)
{
    // Stand-alone, this ends in InternalQueryInterface through m_inner; aggregated, the outer
    // object decides, so a client meets one identity whichever interface it asks.
    return comlite::ComEntry([&] { return m_pControlling->QueryInterface(riid, ppv); });
}

ULONG STDMETHODCALLTYPE CTvxPcXsq::AddRef()
{
    return m_pControlling->AddRef();
}

ULONG STDMETHODCALLTYPE CTvxPcXsq::Release()
{
    return m_pControlling->Release();
}

HRESULT CTvxPcXsq::GetPluginVersion(std::wstring& version)
{
    CPluginUtils utils;
    return utils.QueryVersion(version);
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetPcInfo(_ZEL_PCINFO** ppData)
{
    ZEL_FUNCTION(L"CTvxPcXsq::GetPcInfo");
    HRESULT hr = S_OK;
    PCXSQ_SCOPE(&hr);
    hr = comlite::ComEntry([&] {
        if (!ppData)
            ZEL_FAIL(E_POINTER, L"ppData is NULL.");
        std::wstring version;
        HRESULT hrVersion = GetPluginVersion(version);
        if (FAILED(hrVersion))
            ZEL_FAIL(hrVersion, L"GetPluginVersion() failed. [0x%08X]", hrVersion);
        *ppData = nullptr;
        win::CCoTaskMem<_ZEL_PCINFO> record = win::AllocCoTaskMem<_ZEL_PCINFO>();
        if (!record)
            ZEL_FAIL(E_OUTOFMEMORY, L"::CoTaskMemAlloc( %d ) failed.", static_cast<int>(sizeof(_ZEL_PCINFO)));
        // One row per text field; both loops below walk it by index. The version row points into
        // the local `version`, which must stay unchanged until the strings are made.
        const struct {
            BSTR _ZEL_PCINFO::*pField;
            const wchar_t* pszText;
        } texts[] = {
            {&_ZEL_PCINFO::m_Name, kPluginName},
            {&_ZEL_PCINFO::m_Version, version.c_str()},
            {&_ZEL_PCINFO::m_Mfr, kManufacturer},
            {&_ZEL_PCINFO::m_SrcName, kSourceName},
        };
        // All strings come before the record is filled: if the third allocation fails, the holders
        // free the first two strings and the record, and *ppData is still null.
        win::CBstr strings[std::size(texts)];
        for (size_t i = 0; i < std::size(texts); ++i)
            strings[i] = RecordText(texts[i].pszText, zelFunction);
        _ZEL_PCINFO* info = record.Get();
        ZeroMemory(info, sizeof(*info));
        info->m_Size = sizeof(_ZEL_PCINFO);
        // Only hand-overs remain: Detach moves each string into the record and then the record to
        // the host, which by COM convention frees them.
        for (size_t i = 0; i < std::size(texts); ++i)
            info->*texts[i].pField = strings[i].Detach();
        *ppData = record.Detach();
        return S_OK;
    });
    return hr;
}

// Answers an array of one record. *pCount is written last, after the record is handed over, so a
// failure past the two pointer checks leaves *ppData null and the count untouched.
HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetFormatInfo(long* pCount, _ZEL_FORMATINFO** ppData)
{
    ZEL_FUNCTION(L"CTvxPcXsq::GetFormatInfo");
    HRESULT hr = S_OK;
    PCXSQ_SCOPE(&hr);
    hr = comlite::ComEntry([&] {
        if (!pCount)
            ZEL_FAIL(E_POINTER, L"pCount is NULL.");
        if (!ppData)
            ZEL_FAIL(E_POINTER, L"ppData is NULL.");
        *ppData = nullptr;
        win::CCoTaskMem<_ZEL_FORMATINFO> record = win::AllocCoTaskMem<_ZEL_FORMATINFO>();
        if (!record)
            ZEL_FAIL(E_OUTOFMEMORY, L"::CoTaskMemAlloc( %d ) failed.", static_cast<int>(sizeof(_ZEL_FORMATINFO)));
        win::CBstr name = RecordText(kFormatName, zelFunction);
        _ZEL_FORMATINFO* format = record.Get();
        ZeroMemory(format, sizeof(*format));
        format->m_Size = sizeof(_ZEL_FORMATINFO);
        format->m_FormatId = zelFormat_xsq;
        format->m_FormatName = name.Detach();
        *ppData = record.Detach();
        *pCount = 1;
        return S_OK;
    });
    return hr;
}

// Two answers go back: the HRESULT tells whether the call worked, *pResult what was found. A null
// or missing file fails the call and still sets *pResult; a wrong extension, a failed check and
// invalid content return S_OK with the verdict in *pResult alone.
HRESULT STDMETHODCALLTYPE CTvxPcXsq::CanRead(BSTR FileName, long* pResult)
{
    ZEL_FUNCTION(L"CTvxPcXsq::CanRead");
    HRESULT hr = S_OK;
    PCXSQ_SCOPE(&hr);
    hr = comlite::ComEntry([&] {
        if (!pResult) ZEL_FAIL(E_POINTER, L"pResult is NULL.");
        if (!FileName) {
            *pResult = zelCanRead_notSupported;
            ZEL_THROW(E_POINTER, L"FileName is NULL.");
        }
        const std::wstring name(FileName);
        // Existence comes before the extension: a missing "song.mp3" is missing too.
        if (!PathFileExistsW(name.c_str())) {
            *pResult = zelCanRead_fileNotFound;
            ZEL_THROW(E_INVALIDARG, L"File is not found. [%s]", name.c_str());
        }
        // PathFindExtensionW points at the last dot of the file name, or at the end of the string
        // if there is none. So "a.Xsq" goes on to the content check, while "a.xsq.bak" compares as
        // ".bak" and is not supported.
        if (CompareStringOrdinal(PathFindExtensionW(name.c_str()), -1, kExtension, -1, TRUE) != CSTR_EQUAL) {
            *pResult = zelCanRead_notSupported;
            return S_OK;
        }
        bool bValid = false;
        const HRESULT hrCheck = m_fringe.IsXsqFile(name, &bValid);
        // A file that cannot be examined is not readable; the call itself worked.
        if (FAILED(hrCheck)) {
            *pResult = zelCanRead_notSupported;
            ZEL_RECORD(kCategoryException, L"CXsqFringe::IsXsqFile( %s ) failed. [0x%08X]", name.c_str(), hrCheck);
            return S_OK;
        }
        *pResult = bValid ? zelCanRead_readable : zelCanRead_invalidFile;
        return S_OK;
    });
    return hr;
}

// A method whose whole work is `call`, traced and behind the entry guard.
#define PCXSQ_ENTRY(name, call) \
    ZEL_FUNCTION(L"CTvxPcXsq::" name); \
    HRESULT hr = S_OK; \
    PCXSQ_SCOPE(&hr); \
    hr = comlite::ComEntry([&] { return call; }); \
    return hr

// Playing, converting and notifying are not provided: these neither read their
// arguments nor write their out-parameters.
#define PCXSQ_NOT_IMPLEMENTED(name) PCXSQ_ENTRY(name, E_NOTIMPL)

// The macro is a complete body that declares hr and returns it, so nothing may follow it. Its name
// must be a wide literal, since it is joined to the class prefix at compile time, here giving
// "CTvxPcXsq::CanPlay".
HRESULT STDMETHODCALLTYPE CTvxPcXsq::CanPlay(BSTR, long*)
{
    PCXSQ_NOT_IMPLEMENTED(L"CanPlay");
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::CanConvertFile(BSTR, long, unsigned long*, long*, long*)
{
    PCXSQ_NOT_IMPLEMENTED(L"CanConvertFile");
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::CanConvertMemory(long, unsigned char*, long, unsigned long*, long*, long*)
{
    PCXSQ_NOT_IMPLEMENTED(L"CanConvertMemory");
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::SetPcNotifyWindow(long, long)
{
    PCXSQ_NOT_IMPLEMENTED(L"SetPcNotifyWindow");
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetPlayer(GUID*, void**)
{
    PCXSQ_NOT_IMPLEMENTED(L"GetPlayer");
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetConverter(GUID*, void**)
{
    PCXSQ_NOT_IMPLEMENTED(L"GetConverter");
}

// Ignores its argument but, unlike the methods above, reports success, so a host that checks the
// result can go on.
HRESULT STDMETHODCALLTYPE CTvxPcXsq::Init(long)
{
    PCXSQ_ENTRY(L"Init", S_OK);
}

// Per-file calls go to the track layer unchanged; it writes the records.
#define PCXSQ_FORWARD(name, call) PCXSQ_ENTRY(name, m_fringe.call)

// PCXSQ_FORWARD puts `m_fringe.` before its second argument, so the OpenPcFile named there is the
// track layer's; without that prefix the method would call itself.
HRESULT STDMETHODCALLTYPE CTvxPcXsq::OpenPcFile(BSTR FileName, long Flag)
{
    PCXSQ_FORWARD(L"OpenPcFile", OpenPcFile(FileName, Flag));
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::ClosePcFile()
{
    PCXSQ_FORWARD(L"ClosePcFile", ClosePcFile());
}

// Pointers go down as the host passed them, unchecked at this level; what m_fringe returns or
// raises decides the result.
HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetPropertyById(long PropertyId, long* pCount, VARIANT** ppValue)
{
    PCXSQ_FORWARD(L"GetPropertyById", GetPropertyById(PropertyId, pCount, ppValue));
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::PutPropertyById(long PropertyId, long Count, VARIANT* pValue)
{
    PCXSQ_FORWARD(L"PutPropertyById", PutPropertyById(PropertyId, Count, pValue));
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetPropertyCount(long* pCount)
{
    PCXSQ_FORWARD(L"GetPropertyCount", GetPropertyCount(pCount));
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetPropertyByIndex(long Index, long* pPropertyId, long* pCount, VARIANT** ppValue)
{
    PCXSQ_FORWARD(L"GetPropertyByIndex", GetPropertyByIndex(Index, pPropertyId, pCount, ppValue));
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::GetFileInfo(_ZEL_TRACKINFO** ppData)
{
    PCXSQ_FORWARD(L"GetFileInfo", GetFileInfo(ppData));
}

HRESULT STDMETHODCALLTYPE CTvxPcXsq::PutFileInfo(_ZEL_TRACKINFO* pData)
{
    PCXSQ_FORWARD(L"PutFileInfo", PutFileInfo(pData));
}
