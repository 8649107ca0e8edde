/*
 * Drives the plug-in through COM calls as a host would and stops at the first answer that differs
 * from the expected one. The constructor writes the fixture files; Run then repeats One, which
 * creates a new object, opens the song and hands the file interface to the reading, writing and
 * failing steps. Check turns each verdict into the return value and keeps the first failure text.
 * The song keeps what one cycle wrote for the next, and the running cycle number selects the
 * variants.
 */
#include "HostCycle.h"
#include "PluginTest.h"
#include "WinCom.h"
#include "WinHandles.h"
#include "XsqBuilder.h"
#include "ZelXsqProperties.h"
#include <cstdio>

namespace {

// Compared with the remainder of the cycle number: cycles 9, 19, 29 release with the file open,
// cycles 0, 50, 100 start from the short tag. The two never meet in one cycle.
const long kReleaseOpenEvery = 10;
const long kShortTagEvery = 50;
// Failures write error records, which costs more than the rest of a cycle.
const long kFailingPathsEvery = 4;

// An interface pointer whose last release the cycle wants to see.
template <class T>
class CHeld {
public:
    CHeld() = default;
    // Gives the reference back on the early returns too, so a failed check leaves nothing held.
    ~CHeld() { Drop(); }
    // A copy would release the same reference twice.
    CHeld(const CHeld&) = delete;
    CHeld& operator=(const CHeld&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    // Overwrites the pointer without releasing it, so it is meant for an empty holder.
    void** Out() { return reinterpret_cast<void**>(&m_p); }
    // The reference count Release left, or 0 when nothing was held.
    ULONG Drop()
    {
        const ULONG left = m_p ? m_p->Release() : 0;
        // A second Drop, or the destructor after a Drop, then finds nothing to release.
        m_p = nullptr;
        return left;
    }

private:
    T* m_p = nullptr;
};

std::wstring Number(const wchar_t* text, long n)
{
    return text + std::to_wstring(n);
}

// A record for PutFileInfo whose strings the cycle owns.
class CRecord {
public:
    // The title differs in every cycle, so a stale one shows in ReadBack; the album repeats after
    // seven, cycle 7 giving "Album 0" again.
    CRecord(long n)
        : m_title(SysAllocString(Number(L"Record title ", n).c_str())), m_album(SysAllocString(Number(L"Album ", n % 7).c_str())), m_artist(SysAllocString(L"Artist"))
    {
        // The record borrows these pointers, so the CRecord must outlive the call it is passed to.
        m_record.m_title = m_title.Get();
        m_record.m_album = m_album.Get();
        m_record.m_artist_principal = m_artist.Get();
    }
    _ZEL_TRACKINFO* Get() { return &m_record; }

private:
    win::CBstr m_title, m_album, m_artist;
    _ZEL_TRACKINFO m_record = {};
};

} // namespace

// No file is written for m_missing, as CanRead must report it as not found.
CHostCycle::CHostCycle(const std::wstring& folder)
    : m_song(folder + L"\\song.xsq"),
      m_missing(folder + L"\\missing.xsq"),
      m_foreign(folder + L"\\cover.mp3"),
      m_garbage(folder + L"\\garbage.xsq"),
      m_badCodec(folder + L"\\codec5.xsq")
{
    RestoreShortTag();
    CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Cover")).WriteTo(m_foreign);
    CXsqBuilder().Identifier("RIF").AddFrame(CXsqBuilder::AnsiFrame("TIT2", "No")).WriteTo(m_garbage);
    CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Codec 5")).AudioHeader(0x05002022, 1000).WriteTo(m_badCodec);
}

// The number goes up after a successful cycle, so after a failure Cycles() is the failing cycle's
// number. A second Run continues the count: after 100 warm-up cycles it starts at n = 100. A count
// of 0 or less succeeds at once.
bool CHostCycle::Run(long count)
{
    for (long i = 0; i < count; ++i) {
        if (!One(m_lCycles))
            return false;
        ++m_lCycles;
    }
    return true;
}

bool CHostCycle::Check(bool ok, const char* what, HRESULT hr, long n)
{
    // Later failures do not replace the first text. The code is printed even when another value
    // was wrong, so a failure may show 0x00000000.
    if (!ok && m_failure.empty()) {
        char text[160];
        std::snprintf(text, sizeof text, "cycle %ld: %s [0x%08lX]", n, what, static_cast<unsigned long>(hr));
        m_failure = text;
    }
    return ok;
}

bool CHostCycle::RestoreShortTag()
{
    return CXsqBuilder()
        .AddTagTexts({{zelProp_title, "Song"}, {zelProp_artist, "Artist"}, {zelProp_album, "Album"}})
        .Padding(40)
        .PayloadPattern(5000)
        .WriteTo(m_song);
}

bool CHostCycle::One(long n)
{
    // Must come before the object opens the song. On other cycles the && skips the rewrite.
    if (n % kShortTagEvery == 0 && !Check(RestoreShortTag(), "writing the short-tag file", S_OK, n))
        return false;
    // Declared before file, so an early return releases the file interface first and the object
    // after it.
    CHeld<ITvxPcObject2> object;
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject2, object.Out());
    if (!Check(hr == S_OK, "CoCreateInstance", hr, n))
        return false;
    hr = object->Init(0);
    if (!Check(hr == S_OK, "Init", hr, n))
        return false;
    _ZEL_PCINFO* info = nullptr;
    hr = object->GetPcInfo(&info);
    // Noted before the block is freed, and freed before the check, so a failed check does not leak
    // it.
    const bool bInfo = info != nullptr;
    FreePcInfo(info);
    if (!Check(hr == S_OK && bInfo, "GetPcInfo", hr, n))
        return false;
    long formats = 0;
    _ZEL_FORMATINFO* format = nullptr;
    hr = object->GetFormatInfo(&formats, &format);
    FreeFormatInfo(format, formats);
    if (!Check(hr == S_OK && formats == 1, "GetFormatInfo", hr, n))
        return false;

    // CanRead of the song, of a missing file (a failure with its record) and
    // of a file of another type.
    const struct {
        const std::wstring* path;
        HRESULT hr;
        long answer;
    } reads[] = {{&m_song, S_OK, zelCanRead_readable}, {&m_missing, E_INVALIDARG, zelCanRead_fileNotFound},
        {&m_foreign, S_OK, zelCanRead_notSupported}};
    for (const auto& r : reads) {
        win::CBstr name(SysAllocString(r.path->c_str()));
        // Reset for each path, so the previous answer cannot pass for this one. The missing file
        // must fail and still set its answer.
        long answer = -1;
        hr = object->CanRead(name.Get(), &answer);
        if (!Check(hr == r.hr && answer == r.answer, "CanRead", hr, n))
            return false;
    }

    CHeld<ITvxPcFile> file;
    hr = object->QueryInterface(IID_ITvxPcFile, file.Out());
    if (!Check(hr == S_OK, "QueryInterface(ITvxPcFile)", hr, n))
        return false;
    win::CBstr song(SysAllocString(m_song.c_str()));
    hr = file->OpenPcFile(song.Get(), zelOpen_readWrite);
    if (!Check(hr == S_OK, "OpenPcFile read-write", hr, n))
        return false;
    if (!ReadEverything(file.Get(), n) || !WriteTexts(file.Get(), n))
        return false;

    // Both holders refer to one object, so object goes first and the count from file.Drop() must
    // be 0. Only then can the handle be probed. These cycles are odd, so returning here skips no
    // FailingPaths run.
    if (n % kReleaseOpenEvery == kReleaseOpenEvery - 1) {
        // The host lets go with the file still open: the last release closes it.
        object.Drop();
        return Check(file.Drop() == 0, "last Release with the file open left references", S_OK, n) &&
            Check(HandleWasClosed(), "file still held after the last Release", S_OK, n);
    }
    hr = file->ClosePcFile();
    if (!Check(hr == S_OK, "ClosePcFile", hr, n))
        return false;
    // Reopening makes ReadBack see what reached the file through the close.
    hr = file->OpenPcFile(song.Get(), zelOpen_readOnly);
    if (!Check(hr == S_OK, "OpenPcFile read-only", hr, n))
        return false;
    if (!ReadBack(file.Get(), n))
        return false;
    hr = file->ClosePcFile();
    if (!Check(hr == S_OK, "ClosePcFile", hr, n))
        return false;
    // The track must be closed here, because FailingPaths opens other files on the same object.
    if (n % kFailingPathsEvery == 0 && !FailingPaths(object.Get(), file.Get(), n))
        return false;
    file.Drop();
    return Check(object.Drop() == 0, "last Release left references", S_OK, n);
}

// Expects a closed track and, when it succeeds, leaves it closed again.
bool CHostCycle::FailingPaths(ITvxPcObject2* object, ITvxPcFile* file, long n)
{
    win::CBstr garbage(SysAllocString(m_garbage.c_str())), badCodec(SysAllocString(m_badCodec.c_str()));
    long answer = -1;
    HRESULT hr = object->CanRead(garbage.Get(), &answer);
    if (!Check(hr == S_OK && answer == zelCanRead_invalidFile, "CanRead(no container)", hr, n))
        return false;
    // Opened and read before it fails: the handle must go again.
    hr = file->OpenPcFile(garbage.Get(), zelOpen_readOnly);
    if (!Check(hr == ZEL_E_ACCESS_FAILED, "OpenPcFile(no container)", hr, n))
        return false;
    hr = file->OpenPcFile(badCodec.Get(), zelOpen_readOnly);
    if (!Check(hr == S_OK, "OpenPcFile(codec 5)", hr, n))
        return false;
    // Starts as a non-null dummy, so a null afterwards proves that the failing call cleared it.
    _ZEL_TRACKINFO* info = reinterpret_cast<_ZEL_TRACKINFO*>(1);
    hr = file->GetFileInfo(&info);
    if (!Check(hr == E_FAIL && !info, "GetFileInfo(codec 5)", hr, n))
        return false;
    long id = 0, values = -1;
    VARIANT* value = nullptr;
    hr = file->GetPropertyByIndex(0, &id, &values, &value);
    if (!Check(hr == E_FAIL && !value && values == 0, "GetPropertyByIndex(codec 5)", hr, n))
        return false;
    // The codec file is still open, so this must be refused without disturbing it; the close below
    // still has to succeed.
    hr = file->OpenPcFile(garbage.Get(), zelOpen_readWrite);
    if (!Check(hr == E_UNEXPECTED, "second OpenPcFile", hr, n))
        return false;
    hr = file->ClosePcFile();
    return Check(hr == S_OK, "ClosePcFile(codec 5)", hr, n);
}

bool CHostCycle::ReadEverything(ITvxPcFile* file, long n)
{
    long count = 0;
    HRESULT hr = file->GetPropertyCount(&count);
    if (!Check(hr == S_OK && count == ZEL_PROPERTY_COUNT, "GetPropertyCount", hr, n))
        return false;
    for (long index = 0; index < ZEL_PROPERTY_COUNT; ++index) {
        long id = 0, values = 0;
        VARIANT* value = nullptr;
        // The values are freed before the check, so a wrong answer leaves no block behind.
        hr = file->GetPropertyByIndex(index, &id, &values, &value);
        FreeVariants(value, values);
        if (!Check(hr == S_OK && values == 1, "GetPropertyByIndex", hr, n))
            return false;
    }
    // An identifier the host defines but the plug-in does not have: a failure
    // with its record, nothing handed over.
    long values = -1;
    VARIANT* value = nullptr;
    hr = file->GetPropertyById(0x1105, &values, &value);
    if (!Check(hr == ZEL_E_UNSUPPORTED_ID && !value && values == 0, "GetPropertyById(0x1105)", hr, n))
        return false;
    _ZEL_TRACKINFO* info = nullptr;
    hr = file->GetFileInfo(&info);
    // Evaluated while the record still exists, as the next line frees it.
    const bool ok = hr == S_OK && info && info->m_srcContentId;
    FreeTrackInfo(info);
    return Check(ok, "GetFileInfo", hr, n);
}

// Both writes set the title, and the later one wins: in cycle 12 "Title 12" is replaced by "Record
// title 12", which ReadBack expects.
bool CHostCycle::WriteTexts(ITvxPcFile* file, long n)
{
    win::CBstr title(SysAllocString(Number(L"Title ", n).c_str()));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The VARIANT borrows the string that title owns; calling VariantClear on it would free the
    // string twice.
    value.bstrVal = title.Get();
    HRESULT hr = file->PutPropertyById(zelProp_title, 1, &value);
    if (!Check(hr == S_OK, "PutPropertyById(title)", hr, n))
        return false;
    // Refused for the identifier, although the file is open for writing; the value is still the
    // title string.
    hr = file->PutPropertyById(zelProp_duration, 1, &value);
    if (!Check(hr == ZEL_E_READ_ONLY, "PutPropertyById(duration) not refused", hr, n))
        return false;
    CRecord record(n);
    hr = file->PutFileInfo(record.Get());
    return Check(hr == S_OK, "PutFileInfo", hr, n);
}

bool CHostCycle::ReadBack(ITvxPcFile* file, long n)
{
    long values = 0;
    VARIANT* value = nullptr;
    HRESULT hr = file->GetPropertyById(zelProp_title, &values, &value);
    // The text is compared before FreeVariants releases it.
    const bool ok = hr == S_OK && value && value->vt == VT_BSTR && Number(L"Record title ", n) == value->bstrVal;
    FreeVariants(value, values);
    if (!Check(ok, "title read back", hr, n))
        return false;
    // The same record was accepted in WriteTexts, so the open mode is what must cause the refusal.
    CRecord record(n);
    hr = file->PutFileInfo(record.Get());
    return Check(hr == ZEL_E_READ_ONLY, "PutFileInfo read-only not refused", hr, n);
}

bool CHostCycle::HandleWasClosed()
{
    // Nobody else may hold it, in any way, for an exclusive open to work.
    const win::CFileHandle exclusive(CreateFileW(m_song.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return exclusive.IsValid();
}
