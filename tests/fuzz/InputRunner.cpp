#include "InputRunner.h"
#include "ExpectedValues.h"
#include "InputGuard.h"
#include "PluginTest.h"
#include "TestDir.h"
#include "ZelResult.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const long kPropertyCount = 13;

// The property table as the host is told it: index order, identifier, type,
// and what the answer must match.
enum class Expect { kAudio, kFormatId, kFileSize, kSampling, kContentId, kText, kSourceName };

struct PropertyRow {
    long id;
    VARTYPE vt;
    Expect expect;
    // For kAudio: which expected value.
    ExpectedNumber ExpectedValues::*audio;
    const char* name;
};

const PropertyRow kRows[kPropertyCount] = {
    {zelProp_duration, VT_I4, Expect::kAudio, &ExpectedValues::duration, "duration"},
    {zelProp_formatId, VT_I4, Expect::kFormatId, nullptr, "formatId"},
    {zelProp_codecId, VT_I4, Expect::kAudio, &ExpectedValues::codecId, "codecId"},
    {zelProp_bitRate, VT_I4, Expect::kAudio, &ExpectedValues::bitRate, "bitRate"},
    {zelProp_fileSize, VT_I4, Expect::kFileSize, nullptr, "fileSize"},
    {zelProp_channels, VT_I4, Expect::kAudio, &ExpectedValues::channels, "channels"},
    {zelProp_samplingFrequency, VT_I4, Expect::kSampling, nullptr, "samplingFrequency"},
    {zelProp_srcContentId, VT_BSTR, Expect::kContentId, nullptr, "srcContentId"},
    {zelProp_title, VT_BSTR, Expect::kText, nullptr, "title"},
    {zelProp_album, VT_BSTR, Expect::kText, nullptr, "album"},
    {zelProp_artist, VT_BSTR, Expect::kText, nullptr, "artist"},
    {zelProp_pcmDataSize, VT_I4, Expect::kAudio, &ExpectedValues::pcmDataSize, "pcmDataSize"},
    {zelProp_srcName, VT_BSTR, Expect::kSourceName, nullptr, "srcName"},
};
const size_t kTitleIndex = 8, kAlbumIndex = 9, kArtistIndex = 10, kFileSizeIndex = 4;
// Title, album, artist: their place among the texts of ExpectedTag.
size_t TextOf(size_t index)
{
    return index == kTitleIndex ? 0 : index == kArtistIndex ? 1 : 2;
}
// GetFileInfo computes these in this order and fails with the first failure.
const size_t kInfoOrder[] = {0, 2, 3, 4};

const PropertyRow* RowOf(long id)
{
    for (const PropertyRow& row : kRows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

bool IsHostDefined(long id)
{
    return id >= 0x1100 && id <= 0x12FF;
}

std::string Format(const char* format, ...)
{
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Hr(HRESULT hr)
{
    return ResultText(hr);
}

} // namespace

bool WriteFileBytes(const std::wstring& path, const FuzzBytes& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

namespace {

// The written text the plug-in keeps: up to the first zero unit.
std::u16string UpToZero(const std::u16string& text)
{
    const size_t zero = text.find(u'\0');
    return zero == std::u16string::npos ? text : text.substr(0, zero);
}

std::wstring Wide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A text the host reads back after the writer re-encoded it: whole, or cut
// at the writer's UTF-16 (62 units) or ANSI (125 bytes) limit.
bool IsRewrittenText(const std::wstring& before, const std::wstring& after)
{
    return after == before || after == before.substr(0, 62) || after == before.substr(0, 125);
}

class CBstrHolder {
public:
    explicit CBstrHolder(const std::u16string& text)
        : m_b(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size())))
    {
    }
    explicit CBstrHolder(const std::wstring& text) : m_b(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    ~CBstrHolder() { SysFreeString(m_b); }
    CBstrHolder(const CBstrHolder&) = delete;
    CBstrHolder& operator=(const CBstrHolder&) = delete;
    BSTR Get() const { return m_b; }

private:
    BSTR m_b;
};

} // namespace

// One property as the host received it.
struct CInputRunner::PropertyReading {
    HRESULT hr = E_FAIL;
    long id = -1;
    long count = -1;
    bool bBlock = false;
    VARTYPE vt = VT_EMPTY;
    long i4 = 0;
    std::wstring text;
    bool bTextNull = false;

    bool SameAnswer(const PropertyReading& o) const
    {
        return hr == o.hr && count == o.count && bBlock == o.bBlock && vt == o.vt && i4 == o.i4 && text == o.text &&
            bTextNull == o.bTextNull;
    }
    std::string Describe() const
    {
        if (FAILED(hr))
            return Hr(hr);
        if (vt == VT_I4)
            return Format("%s %ld", Hr(hr).c_str(), i4);
        return Hr(hr) + " \"" + Wide2Utf8(text) + "\"";
    }
};

// Everything one open session told the host.
struct CInputRunner::TrackReading {
    PropertyReading props[kPropertyCount];
    HRESULT infoHr = E_FAIL;
    _ZEL_TRACKINFO info = {};
    std::wstring infoSrcName, infoContentId, infoTitle, infoAlbum, infoArtist;
    bool bTitleNull = true, bAlbumNull = true, bArtistNull = true, bOtherFieldsZero = true;
};

CInputRunner::CInputRunner(CFuzzTarget& target, const std::wstring& folder, CInputGuard* guard)
    : m_target(target), m_pGuard(guard), m_path(folder + L"\\input.xsq")
{
}

void CInputRunner::Stage(const char* pszStage)
{
    if (m_pGuard)
        m_pGuard->Stage(pszStage);
}

void CInputRunner::Fail(const std::string& problem)
{
    m_problems.push_back(problem);
}

void CInputRunner::Check(HostMethod method, HRESULT hr, const char* pszWhat)
{
    if (!IsDocumentedResult(method, hr))
        Fail(Format("%s: %s returned %s, not a documented result", pszWhat, HostMethodName(method), Hr(hr).c_str()));
}

std::vector<std::string> CInputRunner::Run(const FuzzInput& input)
{
    m_problems.clear();
    m_outcome = InputOutcome();
    Stage("writing the input file");
    if (!WriteFileBytes(m_path, input.file)) {
        Fail("harness: cannot write the input file");
        return m_problems;
    }
    if (!input.pending) {
        RunHostSequence(input);
        return m_problems;
    }
    FuzzInput settled = input;
    settled.file = SettleInterrupted(input);
    if (m_problems.empty() && WriteFileBytes(m_path, settled.file))
        RunHostSequence(settled);
    return m_problems;
}

namespace {

// The three texts as the host reads them: for a comparison of versions.
struct Texts {
    HRESULT hr[3] = {E_FAIL, E_FAIL, E_FAIL};
    std::wstring text[3];

    bool operator==(const Texts& o) const
    {
        for (int i = 0; i < 3; ++i) {
            if (hr[i] != o.hr[i] || text[i] != o.text[i])
                return false;
        }
        return true;
    }
};

// What a file's bytes say the texts are (title, artist, album).
Texts ExpectedTexts(const FuzzBytes& file)
{
    const ExpectedTag tag = ExpectedTagOf(file);
    Texts t;
    for (int i = 0; i < 3; ++i) {
        t.hr[i] = tag.bHasText[i] && !tag.text[i].empty() ? S_OK : ZEL_E_NO_VALUE;
        t.text[i] = t.hr[i] == S_OK ? tag.text[i] : std::wstring();
    }
    return t;
}

const long kTextIds[3] = {zelProp_title, zelProp_artist, zelProp_album};

size_t Differences(const FuzzBytes& a, const FuzzBytes& b)
{
    size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += a[i] != b[i];
    return count;
}

// Whether `file` differs from its seed only inside the data of the two
// journal slots (behind the new end N, each a 32-byte header and then s
// bytes, s the smaller of 64 KiB and the length moved). Slot data has no
// checksum of its own, to keep the journal out of the move's cost, so such
// a damage can pass into the finished file; it must stay confined to the
// bytes damaged.
bool OnlySlotDataDiffers(const FuzzBytes& file, const SeedFile& seed)
{
    const size_t oldSize = seed.pendingOld.size(), newSize = seed.pendingNew.size();
    const size_t tag = std::min<size_t>(TagTotalSize(seed.pendingOld), oldSize);
    if (file.size() != seed.bytes.size() || newSize <= oldSize || oldSize == tag)
        return false;
    const size_t slot = std::min<size_t>(0x10000, oldSize - tag);
    bool bAny = false;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == seed.bytes[i])
            continue;
        const size_t at = i - std::min(i, newSize);
        const bool bData = i >= newSize && at < 2 * (32 + slot) && at % (32 + slot) >= 32;
        if (!bData)
            return false;
        bAny = true;
    }
    return bAny;
}

} // namespace

FuzzBytes CInputRunner::SettleInterrupted(const FuzzInput& input)
{
    const FuzzBytes& pendingOld = input.pending->pendingOld;
    const FuzzBytes& pendingNew = input.pending->pendingNew;
    CBstrHolder path(m_path);
    {
        Stage("interrupted write: CanRead");
        CPluginObject plugin;
        if (FAILED(m_target.Create(plugin))) {
            Fail("harness: cannot create a plug-in object");
            return input.file;
        }
        long answer = -1;
        Check(HostMethod::CanRead, plugin.object->CanRead(path.Get(), &answer), "interrupted write: CanRead");
        for (const std::string& problem : CheckUnchanged(input.file, ReadAllBytes(m_path)))
            Fail("interrupted write: CanRead wrote to the file: " + problem);
    }
    ReadBesideAnotherOpener(input);

    Stage("interrupted write: read-write open");
    FuzzBytes settled;
    for (int round = 0; round < 2; ++round) {
        CPluginObject plugin;
        if (FAILED(m_target.Create(plugin))) {
            Fail("harness: cannot create a plug-in object");
            return input.file;
        }
        Check(HostMethod::OpenPcFile, plugin.file->OpenPcFile(path.Get(), zelOpen_readWrite),
            "interrupted write: read-write");
        plugin.file->ClosePcFile();
        const FuzzBytes now = ReadAllBytes(m_path);
        if (round == 0) {
            settled = now;
            continue;
        }
        // What an open has settled, the next one leaves alone.
        for (const std::string& problem : CheckUnchanged(settled, now))
            Fail("interrupted write: a second read-write open changed the file again: " + problem);
    }
    if (input.bIntact && settled != pendingNew)
        Fail(Format("interrupted write: a read-write open did not finish an intact journal (%lu bytes, the finished "
                    "file has %lu, the input %lu)",
            static_cast<unsigned long>(settled.size()), static_cast<unsigned long>(pendingNew.size()),
            static_cast<unsigned long>(input.file.size())));
    else if (input.bJournalOnly && settled != input.file && settled != pendingOld && settled != pendingNew &&
        OnlySlotDataDiffers(input.file, *input.pending)) {
        const size_t damaged = Differences(input.file, input.pending->bytes);
        if (settled.size() != pendingNew.size() || Differences(settled, pendingNew) > damaged)
            Fail(Format("interrupted write: %lu bytes of slot data damaged, and the file after a read-write open "
                        "(%lu bytes) differs from the finished write in %lu",
                static_cast<unsigned long>(damaged), static_cast<unsigned long>(settled.size()),
                static_cast<unsigned long>(Differences(settled, pendingNew))));
    } else if (input.bJournalOnly && settled != input.file && settled != pendingOld && settled != pendingNew)
        Fail(Format("interrupted write: after a read-write open the file (%lu bytes) is neither as it was (%lu), nor "
                    "the file before the write (%lu), nor the finished write (%lu)",
            static_cast<unsigned long>(settled.size()), static_cast<unsigned long>(input.file.size()),
            static_cast<unsigned long>(pendingOld.size()), static_cast<unsigned long>(pendingNew.size())));
    return settled;
}

// Another opener keeps the file from being written: a read-only open reads
// the file as it is, as it was before the write or as the write makes it,
// and changes nothing.
void CInputRunner::ReadBesideAnotherOpener(const FuzzInput& input)
{
    Stage("interrupted write: read-only open beside another opener");
    CPluginObject plugin;
    if (FAILED(m_target.Create(plugin))) {
        Fail("harness: cannot create a plug-in object");
        return;
    }
    CBstrHolder path(m_path);
    const HANDLE other = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        Fail("harness: cannot open the input beside the plug-in");
        return;
    }
    const HRESULT hr = plugin.file->OpenPcFile(path.Get(), zelOpen_readOnly);
    Check(HostMethod::OpenPcFile, hr, "interrupted write beside another opener: read-only");
    Texts read;
    long lSize = -1;
    if (hr == S_OK) {
        for (int i = 0; i < 3; ++i) {
            const PropertyReading p = ReadById(plugin.file.Get(), kTextIds[i]);
            read.hr[i] = p.hr;
            read.text[i] = p.text;
        }
        lSize = ReadById(plugin.file.Get(), zelProp_fileSize).i4;
    }
    plugin.file->ClosePcFile();
    CloseHandle(other);
    for (const std::string& problem : CheckUnchanged(input.file, ReadAllBytes(m_path)))
        Fail("interrupted write: a read-only open beside another opener changed the file: " + problem);
    if (!input.bJournalOnly)
        return;
    if (hr != S_OK) {
        if (input.bIntact)
            Fail("interrupted write beside another opener: the read-only open of an intact journal gave " + Hr(hr));
        return;
    }
    auto reads = [&](const FuzzBytes& version) {
        return read == ExpectedTexts(version) && static_cast<size_t>(lSize) == version.size();
    };
    const bool bNew = reads(input.pending->pendingNew);
    if (!bNew && !reads(input.file) && !reads(input.pending->pendingOld))
        Fail(Format("interrupted write beside another opener: the texts and the size (%ld) are neither the file's as "
                    "it is, nor the file's before the write, nor the finished write's",
            lSize));
    if (input.bIntact && !bNew)
        Fail("interrupted write beside another opener: an intact journal was not read through");
}

void CInputRunner::RunHostSequence(const FuzzInput& input)
{
    CPluginObject plugin;
    if (FAILED(m_target.Create(plugin))) {
        Fail("harness: cannot create a plug-in object");
        return;
    }
    CBstrHolder path(m_path);

    Stage("CanRead");
    long answer = -1;
    HRESULT hr = plugin.object->CanRead(path.Get(), &answer);
    Check(HostMethod::CanRead, hr, "CanRead");
    m_outcome.lCanRead = answer;
    const ExpectedTag tag = ExpectedTagOf(input.file);
    const long kAnswers[] = {zelCanRead_readable, zelCanRead_invalidFile, zelCanRead_notSupported};
    if (hr != S_OK || answer != kAnswers[tag.outcome])
        Fail(Format("CanRead of an existing .xsq file: %s with answer 0x%lX, expected 0x%lX (%s)", Hr(hr).c_str(),
            answer, kAnswers[tag.outcome], tag.reason.c_str()));

    // Read-only: every property, the track record, writes refused.
    Stage("OpenPcFile(readOnly)");
    const HRESULT hrOpen = plugin.file->OpenPcFile(path.Get(), zelOpen_readOnly);
    Check(HostMethod::OpenPcFile, hrOpen, "read-only");
    if (hrOpen != (tag.outcome == ExpectedTag::kReadable ? S_OK : ZEL_E_ACCESS_FAILED))
        Fail("OpenPcFile(readOnly) of an existing file: " + Hr(hrOpen) + ", the file is " + tag.reason);
    if ((answer == zelCanRead_readable) != (hrOpen == S_OK))
        Fail(Format("CanRead answered 0x%lX but OpenPcFile(readOnly) gave %s", answer, Hr(hrOpen).c_str()));
    TrackReading reading;
    if (hrOpen == S_OK) {
        reading = ReadTrack(plugin.file.Get(), input.file, "read-only");
        ProbeId(plugin.file.Get(), input.probeId, reading, "read-only");
        RefusedWrite(plugin.file.Get(), zelProp_title, ZEL_E_READ_ONLY, input.file, "title write, read-only");
    } else {
        // A failed open leaves the track closed.
        long count = -1;
        Stage("GetPropertyCount after a failed open");
        hr = plugin.file->GetPropertyCount(&count);
        if (hr != E_UNEXPECTED)
            Fail("GetPropertyCount after a failed open: " + Hr(hr) + ", expected E_UNEXPECTED");
    }
    Stage("ClosePcFile(readOnly)");
    hr = plugin.file->ClosePcFile();
    if (hr != S_OK)
        Fail("ClosePcFile after the read-only session: " + Hr(hr));

    // Read-write on the same object: a refused write, then the text write.
    Stage("OpenPcFile(readWrite)");
    hr = plugin.file->OpenPcFile(path.Get(), zelOpen_readWrite);
    Check(HostMethod::OpenPcFile, hr, "read-write");
    bool bRewritten = false;
    ExpectedText text;
    FuzzBytes after;
    if (hr != hrOpen)
        Fail("OpenPcFile(readWrite) gave " + Hr(hr) + " where OpenPcFile(readOnly) gave " + Hr(hrOpen));
    if (hr == S_OK) {
        const PropertyRow* probe = RowOf(input.probeId);
        if (!probe || probe->expect != Expect::kText) {
            const HRESULT expected =
                probe ? ZEL_E_READ_ONLY : IsHostDefined(input.probeId) ? ZEL_E_UNSUPPORTED_ID : kStandInUndefinedId;
            RefusedWrite(plugin.file.Get(), input.probeId, expected, input.file, "write of another property");
        }
        bRewritten = WriteText(plugin.file.Get(), input, reading, text, after);
    }
    Stage("ClosePcFile(readWrite)");
    hr = plugin.file->ClosePcFile();
    if (hr != S_OK)
        Fail("ClosePcFile after the read-write session: " + Hr(hr));
    m_outcome.bOpened = hrOpen == S_OK;
    m_outcome.bRewritten = bRewritten;
    // Once the handle is closed, as the host would later see the file.
    if (bRewritten)
        ReadBack(after, reading, input.write.propertyId, text);
    Stage("releasing the plug-in object");
}

CInputRunner::TrackReading CInputRunner::ReadTrack(ITvxPcFile* file, const FuzzBytes& bytes, const char* pszMode)
{
    TrackReading r;
    Stage("GetPropertyCount");
    long count = -1;
    HRESULT hr = file->GetPropertyCount(&count);
    Check(HostMethod::GetPropertyCount, hr, pszMode);
    if (hr != S_OK || count != kPropertyCount)
        Fail(Format("%s: GetPropertyCount gave %s and %ld", pszMode, Hr(hr).c_str(), count));

    Stage("GetPropertyByIndex");
    for (long i = 0; i < kPropertyCount; ++i) {
        PropertyReading& p = r.props[i];
        VARIANT* values = reinterpret_cast<VARIANT*>(1);
        p.hr = file->GetPropertyByIndex(i, &p.id, &p.count, &values);
        p.bBlock = values != nullptr;
        if (values && values != reinterpret_cast<VARIANT*>(1)) {
            p.vt = values[0].vt;
            if (p.vt == VT_I4)
                p.i4 = values[0].lVal;
            if (p.vt == VT_BSTR) {
                p.bTextNull = values[0].bstrVal == nullptr;
                if (values[0].bstrVal)
                    p.text.assign(values[0].bstrVal, SysStringLen(values[0].bstrVal));
            }
            FreeVariants(values, p.count > 0 ? p.count : 1);
        }
    }
    Stage("GetFileInfo");
    _ZEL_TRACKINFO* info = nullptr;
    r.infoHr = file->GetFileInfo(&info);
    if (info) {
        r.info = *info;
        auto take = [](BSTR b, std::wstring& text, bool& bNull) {
            bNull = b == nullptr;
            if (b)
                text.assign(b, SysStringLen(b));
        };
        bool bNull = false;
        take(info->m_SrcName, r.infoSrcName, bNull);
        take(info->m_srcContentId, r.infoContentId, bNull);
        take(info->m_title, r.infoTitle, r.bTitleNull);
        take(info->m_album, r.infoAlbum, r.bAlbumNull);
        take(info->m_artist_principal, r.infoArtist, r.bArtistNull);
        r.bOtherFieldsZero = !info->m_cdTrackNumber && !info->m_playRestriction && !info->m_checkOutRemain &&
            !info->m_playCountRemain && !info->m_rights && !info->m_srcPackageId && !info->m_genre &&
            !info->m_copyright && !info->m_label && !info->m_fringe_coverArt;
        FreeTrackInfo(info);
    }
    CheckReading(r, bytes, pszMode);
    return r;
}

void CInputRunner::CheckReading(const TrackReading& r, const FuzzBytes& bytes, const char* pszMode)
{
    const ExpectedValues expected = ExpectedValuesOf(bytes);
    const ExpectedTag tag = ExpectedTagOf(bytes);
    for (long i = 0; i < kPropertyCount; ++i) {
        const PropertyRow& row = kRows[i];
        const PropertyReading& p = r.props[i];
        const std::string what = Format("%s: property %s (index %ld)", pszMode, row.name, i);
        Check(HostMethod::GetPropertyByIndex, p.hr, what.c_str());
        if (p.id != row.id)
            Fail(Format("%s: identifier 0x%lX handed back, expected 0x%lX", what.c_str(), p.id, row.id));
        if (SUCCEEDED(p.hr) && (p.count != 1 || !p.bBlock || p.vt != row.vt || (p.vt == VT_BSTR && p.bTextNull)))
            Fail(Format("%s: success with count %ld, block %s, type %d", what.c_str(), p.count,
                p.bBlock ? "set" : "null", p.vt));
        if (FAILED(p.hr) && (p.count != 0 || p.bBlock))
            Fail(Format("%s: failure %s with count %ld and block %s", what.c_str(), Hr(p.hr).c_str(), p.count,
                p.bBlock ? "set" : "null"));
        if (FAILED(p.hr) && row.expect != Expect::kAudio && row.expect != Expect::kText &&
            row.expect != Expect::kFileSize)
            Fail(what + ": a constant property failed with " + Hr(p.hr));
        switch (row.expect) {
        case Expect::kAudio: {
            const ExpectedNumber& e = expected.*row.audio;
            const bool bRefusedLarge = e.bMayRefuseAsTooLarge && p.hr == E_UNEXPECTED;
            if (!bRefusedLarge && (p.hr != e.hr || (SUCCEEDED(e.hr) && static_cast<unsigned long>(p.i4) != e.value)))
                Fail(Format("%s: %s, expected %s %lu from the audio header", what.c_str(), p.Describe().c_str(),
                    Hr(e.hr).c_str(), e.value));
            break;
        }
        case Expect::kFormatId:
            if (p.i4 != 4)
                Fail(what + ": " + p.Describe() + ", expected 4");
            break;
        case Expect::kSampling:
            if (p.i4 != 44100)
                Fail(what + ": " + p.Describe() + ", expected 44100");
            break;
        case Expect::kFileSize:
            if (p.hr != S_OK || static_cast<unsigned long>(p.i4) != expected.fileSize)
                Fail(Format("%s: %s, the file has %lu bytes", what.c_str(), p.Describe().c_str(), expected.fileSize));
            break;
        case Expect::kContentId:
            if (p.text != expected.contentId)
                Fail(what + ": " + p.Describe() + ", expected \"" + Wide2Utf8(expected.contentId) + "\"");
            break;
        case Expect::kSourceName:
            if (p.text != L"XSQ")
                Fail(what + ": " + p.Describe() + ", expected \"XSQ\"");
            break;
        case Expect::kText:
            if (p.hr != S_OK && p.hr != ZEL_E_NO_VALUE)
                Fail(what + ": " + p.Describe() + ", expected a text or ZEL_E_NO_VALUE");
            if (p.hr == S_OK && p.text.empty())
                Fail(what + ": an empty text handed over instead of ZEL_E_NO_VALUE");
            if (tag.bHasText[TextOf(i)] ? p.hr != S_OK || p.text != tag.text[TextOf(i)] : p.hr != ZEL_E_NO_VALUE)
                Fail(what + ": " + p.Describe() + ", the tag holds " +
                    (tag.bHasText[TextOf(i)] ? "\"" + Wide2Utf8(tag.text[TextOf(i)]) + "\"" : std::string("no text")));
            break;
        }
    }

    // The track record: the same values, or the first of its failures.
    const std::string what = std::string(pszMode) + ": GetFileInfo";
    Check(HostMethod::GetFileInfo, r.infoHr, what.c_str());
    HRESULT firstFailure = S_OK;
    for (size_t i : kInfoOrder) {
        if (SUCCEEDED(firstFailure) && FAILED(r.props[i].hr))
            firstFailure = r.props[i].hr;
    }
    if (r.infoHr != firstFailure) {
        Fail(what + " gave " + Hr(r.infoHr) + ", the properties it is made of say " + Hr(firstFailure));
        return;
    }
    if (FAILED(r.infoHr))
        return;
    const _ZEL_TRACKINFO& info = r.info;
    if (info.m_Size != sizeof(_ZEL_TRACKINFO) || info.m_FormatId != 4 || info.m_duration != r.props[0].i4 ||
        info.m_codecId != r.props[2].i4 || info.m_bitRate != r.props[3].i4 || info.m_fileSize != r.props[4].i4 ||
        r.infoSrcName != L"XSQ" || r.infoContentId != r.props[7].text || !r.bOtherFieldsZero)
        Fail(what + ": the record's numbers or fixed texts differ from the properties");
    const struct {
        size_t index;
        bool bNull;
        const std::wstring& text;
    } texts[] = {{kTitleIndex, r.bTitleNull, r.infoTitle}, {kAlbumIndex, r.bAlbumNull, r.infoAlbum},
        {kArtistIndex, r.bArtistNull, r.infoArtist}};
    for (const auto& t : texts) {
        const PropertyReading& p = r.props[t.index];
        if (t.bNull != (p.hr == ZEL_E_NO_VALUE) || (!t.bNull && t.text != p.text))
            Fail(what + ": the " + kRows[t.index].name + " in the record differs from the property");
    }
}

CInputRunner::PropertyReading CInputRunner::ReadById(ITvxPcFile* file, long id)
{
    PropertyReading p;
    VARIANT* values = nullptr;
    p.id = id;
    p.hr = file->GetPropertyById(id, &p.count, &values);
    p.bBlock = values != nullptr;
    if (values) {
        p.vt = values[0].vt;
        p.i4 = p.vt == VT_I4 ? values[0].lVal : 0;
        p.bTextNull = p.vt == VT_BSTR && !values[0].bstrVal;
        if (p.vt == VT_BSTR && values[0].bstrVal)
            p.text.assign(values[0].bstrVal, SysStringLen(values[0].bstrVal));
        FreeVariants(values, p.count > 0 ? p.count : 1);
    }
    return p;
}

void CInputRunner::ProbeId(ITvxPcFile* file, long id, const TrackReading& reading, const char* pszMode)
{
    Stage("GetPropertyById");
    const PropertyReading p = ReadById(file, id);
    const std::string what = Format("%s: GetPropertyById(0x%lX)", pszMode, id);
    Check(HostMethod::GetPropertyById, p.hr, what.c_str());
    for (long i = 0; i < kPropertyCount; ++i) {
        if (kRows[i].id == id && !p.SameAnswer(reading.props[i]))
            Fail(what + " gave " + p.Describe() + ", by index it gave " + reading.props[i].Describe());
    }
    const HRESULT refused = IsHostDefined(id) ? ZEL_E_UNSUPPORTED_ID : kStandInUndefinedId;
    if (!RowOf(id) && (p.hr != refused || p.count != 0 || p.bBlock))
        Fail(what + " gave " + p.Describe() + ", expected " + Hr(refused));
}

void CInputRunner::RefusedWrite(ITvxPcFile* file, long id, HRESULT expected, const FuzzBytes& before,
    const char* pszWhat)
{
    Stage("PutPropertyById (refused)");
    CBstrHolder text(std::wstring(L"refused"));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text.Get();
    const HRESULT hr = file->PutPropertyById(id, 1, &value);
    const std::string what = Format("%s (0x%lX)", pszWhat, id);
    Check(HostMethod::PutPropertyById, hr, what.c_str());
    if (hr != expected)
        Fail(what + " gave " + Hr(hr) + ", expected " + Hr(expected));
    for (const std::string& problem : CheckUnchanged(before, ReadAllBytes(m_path)))
        Fail(what + ": " + problem);
}

bool CInputRunner::WriteText(ITvxPcFile* file, const FuzzInput& input, const TrackReading& reading,
    ExpectedText& text, FuzzBytes& after)
{
    const TextWrite& w = input.write;
    const PropertyRow* row = RowOf(w.propertyId);
    CBstrHolder given(w.text);
    VARIANT value;
    VariantInit(&value);
    bool bRefused = false;
    switch (w.kind) {
    case TextWrite::kText:
        value.vt = VT_BSTR;
        value.bstrVal = given.Get();
        text = UpToZero(w.text).substr(0, 62);
        break;
    case TextWrite::kNullBstr:
        value.vt = VT_BSTR;
        value.bstrVal = nullptr;
        break;
    case TextWrite::kNullValue:
        break;
    case TextWrite::kZeroValue:
        // Only the first 32 bits of the value count; the ones behind them do not.
        value.vt = w.vt;
        value.llVal = static_cast<LONGLONG>(w.text.size() + 1) << 32;
        break;
    case TextWrite::kWrongType:
        value.vt = w.vt;
        value.lVal = w.text.empty() ? 7 : static_cast<long>(w.text.size());
        bRefused = true;
        break;
    case TextWrite::kWrongCount:
        value.vt = VT_BSTR;
        value.bstrVal = given.Get();
        bRefused = true;
        break;
    }
    const long count = w.kind == TextWrite::kText ? 1 : w.count;
    const char* kinds[] = {"text", "null BSTR", "no VARIANT", "zero value", "not a BSTR", "count not 1"};
    const std::string what = std::string(row->name) + " write (" + kinds[w.kind] + ")";

    Stage("PutPropertyById (text)");
    const HRESULT hr = file->PutPropertyById(w.propertyId, count, w.kind == TextWrite::kNullValue ? nullptr : &value);
    Check(HostMethod::PutPropertyById, hr, what.c_str());
    Stage("reading the file after the text write");
    after = ReadAllBytes(m_path);
    if (bRefused || FAILED(hr)) {
        if (hr != (bRefused ? E_INVALIDARG : S_OK))
            Fail(what + " gave " + Hr(hr) + ", expected " + (bRefused ? "E_INVALIDARG" : "S_OK"));
        for (const std::string& problem : CheckUnchanged(input.file, after))
            Fail(what + ": " + problem);
        return false;
    }
    const char* const kFrameIds[] = {"TIT2", "TPE1", "TALB"};
    const size_t index = static_cast<size_t>(row - kRows);
    for (const std::string& problem : CheckRewrite(input.file, after, kFrameIds[TextOf(index)], text))
        Fail(what + ": " + problem);

    // The open track now answers with the text as the host gave it, and with
    // the new size.
    Stage("GetPropertyById after the write");
    PropertyReading p = ReadById(file, w.propertyId);
    const std::u16string kept = text ? UpToZero(w.text) : std::u16string();
    if (kept.empty() ? p.hr != ZEL_E_NO_VALUE : p.hr != S_OK || p.text != Wide(kept))
        Fail(what + ": reading it on the open track gave " + p.Describe() + ", not what was written");
    p = ReadById(file, zelProp_fileSize);
    if (p.hr != S_OK || static_cast<size_t>(p.i4) != after.size())
        Fail(Format("%s: the open track gives the size as %s, the file has %lu bytes", what.c_str(),
            p.Describe().c_str(), static_cast<unsigned long>(after.size())));
    Stage("GetFileInfo after the write");
    _ZEL_TRACKINFO* info = nullptr;
    const HRESULT hrInfo = file->GetFileInfo(&info);
    if (hrInfo != reading.infoHr || (info && static_cast<size_t>(info->m_fileSize) != after.size()))
        Fail(what + ": GetFileInfo on the open track gave " + Hr(hrInfo) + " after the write, " +
            Hr(reading.infoHr) + " before, or an old size");
    FreeTrackInfo(info);
    return true;
}

void CInputRunner::ReadBack(const FuzzBytes& after, const TrackReading& before, long propertyId,
    const ExpectedText& text)
{
    // A fresh object over the rewritten file, as the host would later see it.
    CPluginObject plugin;
    if (FAILED(m_target.Create(plugin))) {
        Fail("harness: cannot create a plug-in object for the read-back");
        return;
    }
    CBstrHolder path(m_path);
    Stage("CanRead of the rewritten file");
    long answer = -1;
    HRESULT hr = plugin.object->CanRead(path.Get(), &answer);
    if (hr != S_OK || answer != zelCanRead_readable)
        Fail(Format("rewritten file: CanRead gave %s with answer 0x%lX, expected readable", Hr(hr).c_str(), answer));
    Stage("OpenPcFile of the rewritten file");
    hr = plugin.file->OpenPcFile(path.Get(), zelOpen_readOnly);
    if (hr != S_OK) {
        Fail("rewritten file: OpenPcFile(readOnly) gave " + Hr(hr));
        return;
    }
    const TrackReading now = ReadTrack(plugin.file.Get(), after, "rewritten file");
    for (long i = 0; i < kPropertyCount; ++i) {
        const PropertyReading& b = before.props[i];
        const PropertyReading& a = now.props[i];
        const std::string what = std::string("rewritten file: ") + kRows[i].name + " is " + a.Describe();
        if (kRows[i].id == propertyId) {
            const bool bEmpty = !text || text->empty();
            if (bEmpty ? a.hr != ZEL_E_NO_VALUE : (a.hr != S_OK || a.text != Wide(*text)))
                Fail(what + ", not the text written");
        } else if (kRows[i].expect == Expect::kText) {
            if (a.hr != b.hr || (a.hr == S_OK && !IsRewrittenText(b.text, a.text)))
                Fail(what + ", before the write it was " + b.Describe());
        } else if (i == static_cast<long>(kFileSizeIndex)) {
            continue; // checked against the bytes on disk by ReadTrack
        } else if (!a.SameAnswer(b)) {
            Fail(what + ", before the write it was " + b.Describe());
        }
    }
    Stage("ClosePcFile of the rewritten file");
    plugin.file->ClosePcFile();
}
