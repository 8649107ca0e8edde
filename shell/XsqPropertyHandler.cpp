/*
 * Serves a track's tag texts and audio values to the file browser as a property store over a
 * stream. Initialize opens the stream as the track's storage and has ReadValues convert the
 * columns into m_values, from which GetCount, GetAt and GetValue then answer. SetValue changes
 * only that cache and marks the column in m_abChanged; Commit hands the marked texts to the track
 * in one call and flushes the stream. A set m_pStorage is the sign of an initialized handler, and
 * the methods that use this state hold m_csLock.
 */
#include "XsqPropertyHandler.h"
#include "ComEntryGuard.h"
#include "ComModule.h"
#include "ErrorRecord.h"
#include "LogStartup.h"
#include "TracedOperation.h"
#include "ZelXsqDefs.h"
#include <cstring>
#include <new>
#include <string>

#define ZEL_SOURCE_FILE L".\\XsqPropertyHandler"
#define ZEL_LOG_SYSTEM() ZelMainLogSystem()

namespace {

// Traced with the main log system while the trace switch is on, as the
// plug-in object is.
struct HandlerTrace {
    static constexpr const wchar_t* kSubject = L"CXsqPropertyHandler";
    static bool IsOn() { return g_bTraceSwitch; }
    static qxLogSys::CLogSys* LogSystem() { return ZEL_LOG_SYSTEM(); }
};

// A method of the handler: traced, and behind the module's one entry guard.
template <class Body>
HRESULT HandlerEntry(const wchar_t* zelFunction, Body&& body)
{
    return comlite::ComEntry([&] { return TracedOperation<HandlerTrace>(zelFunction, body); });
}

// The texts of a list set as one text (several contributing artists) stand
// apart so.
const wchar_t kListSeparator[] = L"; ";

// A CoTaskMem copy of `text`, as a PROPVARIANT string owns it; empty when
// memory ran out.
win::CCoTaskMem<wchar_t> AllocText(const std::wstring& text)
{
    // The size is in bytes and includes the terminating zero, which c_str() supplies: three
    // characters take (3 + 1) * 2 = 8 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    win::CCoTaskMem<wchar_t> copy = win::AllocCoTaskMem<wchar_t>(bytes);
    if (copy)
        memcpy(copy.Get(), text.c_str(), bytes);
    return copy;
}

// `text` as the track takes a tag text, into an empty `out`: a BSTR, or
// VT_EMPTY for no text.
void ToTrack(const std::wstring& text, VARIANT& out, const wchar_t* zelFunction)
{
    if (text.empty())
        return;
    // The type is set only once the string exists, so after a failed allocation `out` is still
    // VT_EMPTY and can be cleared without harm.
    out.bstrVal = win::AllocBstr(text).Detach();
    if (!out.bstrVal) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
    out.vt = VT_BSTR;
}

// The track's value in the column's shell form; VT_EMPTY stays VT_EMPTY.
void ToShell(const ZelPropertyInfo& row, const VARIANT& value, PROPVARIANT& out, const wchar_t* zelFunction)
{
    // The output is made empty first, so an early return or a raised failure leaves a valid
    // VT_EMPTY behind.
    PropVariantInit(&out);
    if (value.vt == VT_EMPTY)
        return;
    // The form alone decides which member of `value` is read. That relies on the check in
    // ShellColumns.cpp that text forms go with VT_BSTR rows and number forms with the others.
    switch (row.shellForm) {
    case zelShell_none:
        return;
    case zelShell_text:
    case zelShell_textList: {
        const std::wstring text(value.bstrVal, SysStringLen(value.bstrVal));
        win::CCoTaskMem<wchar_t> copy = AllocText(text);
        if (!copy) ZEL_FAIL(E_OUTOFMEMORY, L"::CoTaskMemAlloc() failed.");
        if (row.shellForm == zelShell_text) {
            out.vt = VT_LPWSTR;
            out.pwszVal = copy.Detach();
            return;
        }
        // A list of one: the shell takes the artist as a list, the tag holds one text.
        win::CCoTaskMem<LPWSTR> elements = win::AllocCoTaskMem<LPWSTR>();
        // `copy` still owns the text here, so it is freed if this allocation fails. Ownership then
        // moves from `copy` to the array and from the array to `out`, with no step between that
        // can fail.
        if (!elements) ZEL_FAIL(E_OUTOFMEMORY, L"::CoTaskMemAlloc() failed.");
        elements.Get()[0] = copy.Detach();
        out.vt = VT_VECTOR | VT_LPWSTR;
        out.calpwstr.cElems = 1;
        out.calpwstr.pElems = elements.Detach();
        return;
    }
    case zelShell_count:
        out.vt = VT_UI4;
        out.ulVal = static_cast<ULONG>(value.lVal);
        return;
    case zelShell_seconds:
        out.vt = VT_UI8;
        // Converts seconds to units of 100 ns. The value is widened before multiplying because 32
        // bits would overflow: 600 s gives 6,000,000,000. Going through ULONG first keeps a value
        // with the top bit set from being sign-extended.
        out.uhVal.QuadPart = static_cast<ULONGLONG>(static_cast<ULONG>(value.lVal)) * 10000000ULL;
        return;
    }
}

// A text the shell sets, from the forms it uses for one (a list is joined);
// false for a value of another type. Empty is no text.
bool TextOf(const PROPVARIANT& value, std::wstring& text)
{
    text.clear();
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_LPWSTR:
        if (value.pwszVal)
            text = value.pwszVal;
        return true;
    case VT_BSTR:
        if (value.bstrVal)
            text.assign(value.bstrVal, SysStringLen(value.bstrVal));
        return true;
    case VT_VECTOR | VT_LPWSTR:
        for (ULONG i = 0; i < value.calpwstr.cElems; ++i) {
            // Null and empty elements are skipped before the separator is considered, so the list
            // "A", "", "B" becomes "A; B" and a list of empty texts becomes no text.
            if (!value.calpwstr.pElems[i] || !*value.calpwstr.pElems[i])
                continue;
            if (!text.empty())
                text += kListSeparator;
            text += value.calpwstr.pElems[i];
        }
        return true;
    default:
        return false;
    }
}

} // namespace

CXsqPropertyHandler::CXsqPropertyHandler()
{
    // Each living handler counts as a module lock, and DllCanUnloadNow answers S_OK only at zero,
    // so the DLL stays loaded while its code may still be called.
    comlite::g_module.Lock();
}

CXsqPropertyHandler::~CXsqPropertyHandler()
{
    // The track works on the storage that m_pStorage owns, so it is closed while that storage
    // still exists, whatever order the members are destroyed in.
    m_track.ClosePcFile();
    comlite::g_module.Unlock();
}

HRESULT CXsqPropertyHandler::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv)
{
    if (pOuter)
        return CLASS_E_NOAGGREGATION;
    CXsqPropertyHandler* object = new (std::nothrow) CXsqPropertyHandler();
    if (!object)
        return E_OUTOFMEMORY;
    // Release gives up the creator's own reference. After a successful query the caller's
    // reference is the only one left; after a failed one the object deletes itself here.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::QueryInterface(REFIID riid, void** ppv)
{
    return comlite::ComEntry([&] {
        if (!ppv)
            return E_POINTER;
        IUnknown* found = nullptr;
        // IUnknown is always answered through the IPropertyStore base: COM compares IUnknown
        // pointers to tell whether two interfaces belong to one object, and the class has several
        // bases to choose from.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyStore))
            found = static_cast<IPropertyStore*>(this);
        else if (IsEqualIID(riid, IID_IInitializeWithStream))
            found = static_cast<IInitializeWithStream*>(this);
        else if (IsEqualIID(riid, IID_IPropertyStoreCapabilities))
            found = static_cast<IPropertyStoreCapabilities*>(this);
        *ppv = found;
        if (!found)
            return E_NOINTERFACE;
        found->AddRef();
        return S_OK;
    });
}

ULONG STDMETHODCALLTYPE CXsqPropertyHandler::AddRef()
{
    return InterlockedIncrement(&m_lRef);
}

ULONG STDMETHODCALLTYPE CXsqPropertyHandler::Release()
{
    // The count is kept in a local because m_lRef is gone once the object has deleted itself.
    const LONG n = InterlockedDecrement(&m_lRef);
    if (n == 0)
        delete this;
    return n;
}

// Raises the failure instead of returning it, so callers go on without checking a result. They
// hold m_csLock when they call it, since Initialize sets m_pStorage under that lock.
void CXsqPropertyHandler::RaiseUnlessInitialized(const wchar_t* zelFunction) const
{
    if (!m_pStorage) ZEL_FAIL(E_UNEXPECTED, L"The handler has no stream yet.");
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::Initialize(IStream* pStream, DWORD grfMode)
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::Initialize");
    return HandlerEntry(zelFunction, [&](HRESULT& hr) {
        win::CCriticalSectionLock lock(m_csLock);
        if (m_pStorage) ZEL_FAIL(HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED), L"The handler has a stream already.");
        if (!pStream) ZEL_FAIL(E_POINTER, L"pStream is NULL.");
        // STGM_READ is zero and cannot be tested as a bit, so read-only means that neither write
        // flag is set. A write-only mode opens the track read-write.
        const bool bReadOnly = (grfMode & (STGM_WRITE | STGM_READWRITE)) == 0;
        std::unique_ptr<CStreamStorage> storage(new CStreamStorage(pStream));
        const std::wstring name = storage->Name();
        hr = m_track.OpenStorage(*storage, name, bReadOnly ? zelOpen_readOnly : zelOpen_readWrite);
        if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFringe::OpenStorage( %s ) failed. [0x%08X]", name.c_str(), hr);
        // The storage becomes a member only after the open succeeded; until then a failure frees
        // it and leaves the handler uninitialized. Moving the pointer does not move the object, so
        // the reference given to the track stays good.
        m_pStorage = std::move(storage);
        m_bReadOnly = bReadOnly;
        ReadValues();
    });
}

void CXsqPropertyHandler::ReadValues()
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::Initialize");
    // The index i ties ShellColumns(), m_values and m_abChanged together: the same i means the
    // same column in all three. The caller holds m_csLock.
    for (size_t i = 0; i < kShellColumnCount; ++i) {
        const ZelPropertyInfo& row = *ShellColumns()[i].pRow;
        win::CVariant value;
        // A value the track cannot make (its record says why) is one the
        // file does not have.
        if (FAILED(m_track.GetValue(row.id, value.Get())))
            continue;
        ToShell(row, *value.Get(), *m_values[i].Put(), zelFunction);
    }
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::GetCount(DWORD* pcProps)
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::GetCount");
    return HandlerEntry(zelFunction, [&](HRESULT&) {
        win::CCriticalSectionLock lock(m_csLock);
        if (!pcProps) ZEL_FAIL(E_POINTER, L"pcProps is NULL.");
        *pcProps = 0;
        RaiseUnlessInitialized(zelFunction);
        for (const win::CPropVariant& value : m_values)
            *pcProps += value.IsValid() ? 1 : 0;
    });
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::GetAt(DWORD iProp, PROPERTYKEY* pKey)
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::GetAt");
    return HandlerEntry(zelFunction, [&](HRESULT&) {
        win::CCriticalSectionLock lock(m_csLock);
        if (!pKey) ZEL_FAIL(E_POINTER, L"pKey is NULL.");
        *pKey = PROPERTYKEY();
        RaiseUnlessInitialized(zelFunction);
        DWORD n = 0;
        for (size_t i = 0; i < kShellColumnCount; ++i) {
            // n advances only on columns that hold a value, because && stops before n++ on the
            // others. With values in columns 0, 2 and 5, iProp 1 finds column 2 and iProp 3 runs
            // out of the loop. GetCount uses the same IsValid test, so the indexes below its count
            // are the ones answered here.
            if (m_values[i].IsValid() && n++ == iProp) {
                *pKey = ShellColumns()[i].key;
                return;
            }
        }
        ZEL_THROW(E_INVALIDARG, L"Invalid index is specified. [%d]", iProp);
    });
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::GetValue(REFPROPERTYKEY key, PROPVARIANT* pValue)
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::GetValue");
    return HandlerEntry(zelFunction, [&](HRESULT& hr) {
        win::CCriticalSectionLock lock(m_csLock);
        if (!pValue) ZEL_FAIL(E_POINTER, L"pValue is NULL.");
        // Set before the remaining checks, so the caller gets a value it can clear even when the
        // call fails.
        PropVariantInit(pValue);
        RaiseUnlessInitialized(zelFunction);
        const ShellColumn* pColumn = FindShellColumn(key);
        // A key the handler does not know leaves VT_EMPTY and is no failure.
        if (!pColumn)
            return;
        // FindShellColumn points into the array of ShellColumns(), so the difference of the two
        // pointers is the column's index. The caller gets a copy of its own and clearing it does
        // not touch the cache.
        hr = PropVariantCopy(pValue, m_values[pColumn - ShellColumns()].Get());
        if (FAILED(hr)) ZEL_FAIL(hr, L"::PropVariantCopy() failed. [0x%08X]", hr);
    });
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value)
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::SetValue");
    return HandlerEntry(zelFunction, [&](HRESULT& hr) {
        win::CCriticalSectionLock lock(m_csLock);
        RaiseUnlessInitialized(zelFunction);
        const ShellColumn* pColumn = FindShellColumn(key);
        if (!pColumn || !pColumn->pRow->writable) ZEL_THROW(STG_E_ACCESSDENIED, L"This property cannot be written. [%d]", key.pid);
        std::wstring text;
        if (!TextOf(value, text)) ZEL_FAIL(E_INVALIDARG, L"The value is not a text. [%d]", value.vt);
        // What the file will hold: a longer text is cut where the writer cuts
        // it, never between the two halves of a surrogate pair.
        if (text.size() > CXsqFile::kMaxTextUnits) {
            size_t units = CXsqFile::kMaxTextUnits;
            // text[units - 1] is the last unit that would be kept; if it is a high surrogate, its
            // other half lies just past the cut, so the text ends one unit earlier.
            if (IS_HIGH_SURROGATE(text[units - 1]))
                --units;
            text.resize(units);
            // This is a success code: the shortened text is still stored, and the caller can tell
            // that it was cut.
            hr = INPLACE_S_TRUNCATED;
        }
        // The text passes through the track's form and back to the shell's, so the cache holds
        // what ReadValues would have made of it: a list joined to one text, an empty text as
        // VT_EMPTY.
        win::CVariant held;
        ToTrack(text, *held.Get(), zelFunction);
        const size_t i = pColumn - ShellColumns();
        ToShell(*pColumn->pRow, *held.Get(), *m_values[i].Put(), zelFunction);
        // Marked last, so a conversion that raises does not leave the column waiting for Commit.
        m_abChanged[i] = true;
    });
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::Commit()
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::Commit");
    return HandlerEntry(zelFunction, [&](HRESULT& hr) {
        win::CCriticalSectionLock lock(m_csLock);
        RaiseUnlessInitialized(zelFunction);
        if (m_bReadOnly) ZEL_FAIL(STG_E_ACCESSDENIED, L"The stream was opened read-only.");
        // A column adds at most one entry, so arrays of kShellColumnCount cannot overflow. Changed
        // columns are packed to the front: columns 1 and 3 fill entries 0 and 1.
        long ids[kShellColumnCount];
        win::CVariant texts[kShellColumnCount];
        size_t count = 0;
        for (size_t i = 0; i < kShellColumnCount; ++i) {
            if (!m_abChanged[i])
                continue;
            ids[count] = ShellColumns()[i].pRow->id;
            std::wstring text;
            // The result needs no check: a marked column was filled by ToShell from a text, which
            // leaves VT_LPWSTR, a list of one or VT_EMPTY, and TextOf takes all three.
            TextOf(*m_values[i].Get(), text);
            ToTrack(text, *texts[count].Get(), zelFunction);
            ++count;
        }
        if (count == 0)
            return;
        // These are plain copies that share the strings owned by `texts`. They must not be
        // cleared, or the strings would be freed twice, and `texts` has to outlive the PutTexts
        // call.
        VARIANT values[kShellColumnCount];
        for (size_t i = 0; i < count; ++i)
            values[i] = *texts[i].Get();
        // Drops a failure noted earlier, such as one while the values were read, so that
        // LastFailure below speaks of this write alone.
        m_pStorage->Forget();
        hr = m_track.PutTexts(ids, values, count);
        // The stream's own reason, where it refused (a full disk, no access),
        // tells the user more than a failed write.
        if (FAILED(hr) && FAILED(m_pStorage->LastFailure()))
            hr = m_pStorage->LastFailure();
        if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFringe::PutTexts() failed. [0x%08X]", hr);
        // A write that ends without a flush of its own (a tag rewritten in
        // place on a full disk) is committed here too.
        if (!m_pStorage->Flush()) ZEL_FAIL(m_pStorage->LastFailure(), L"IStream::Commit() failed. [0x%08X]", m_pStorage->LastFailure());
        // Reached only when both the write and the flush succeeded. After a failure the marks
        // stay, and the next Commit tries the same texts again.
        for (bool& bChanged : m_abChanged)
            bChanged = false;
    });
}

HRESULT STDMETHODCALLTYPE CXsqPropertyHandler::IsPropertyWritable(REFPROPERTYKEY key)
{
    ZEL_FUNCTION(L"CXsqPropertyHandler::IsPropertyWritable");
    // Needs neither the lock nor a stream, since it looks only at the fixed column table. The
    // answer is about the property, not the open mode; a read-only stream is refused in Commit.
    return HandlerEntry(zelFunction, [&](HRESULT& hr) {
        const ShellColumn* pColumn = FindShellColumn(key);
        hr = pColumn && pColumn->pRow->writable ? S_OK : S_FALSE;
    });
}
