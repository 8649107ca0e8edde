// The read side of an input: every property by index and the track record,
// each checked against what the bytes of the file say, and one identifier
// more by GetPropertyById.
#include "InputRunnerParts.h"
#include "TestDir.h"
#include "ZelXsqDefs.h"
#include <cstring>

using namespace InputRunnerParts;

// Collects the answers first and judges them afterwards in CheckReading, so the returned reading
// is complete even when a check has failed. Later steps use it as the reference for ProbeId,
// WriteText and ReadBack.
CInputRunner::TrackReading CInputRunner::ReadTrack(ITvxPcFile* file, const FuzzBytes& bytes, const char* pszMode)
{
    TrackReading r;
    Stage("GetPropertyCount");
    // Starting at -1 makes a count the plug-in never set differ from kPropertyCount.
    long count = -1;
    HRESULT hr = file->GetPropertyCount(&count);
    Check(HostMethod::GetPropertyCount, hr, pszMode);
    if (hr != S_OK || count != kPropertyCount)
        Fail(Format("%s: GetPropertyCount gave %s and %ld", pszMode, Hr(hr).c_str(), count));

    Stage("GetPropertyByIndex");
    for (long i = 0; i < kPropertyCount; ++i) {
        PropertyReading& p = r.props[i];
        // The odd start value tells a pointer the plug-in set to null from one it did not touch.
        // After a failed call an untouched pointer is therefore reported, because CheckReading
        // wants a null block there.
        VARIANT* values = reinterpret_cast<VARIANT*>(1);
        p.hr = file->GetPropertyByIndex(i, &p.id, &p.count, &values);
        // A block pointer left as it was counts as a block, but is none to
        // read or free.
        if (values == reinterpret_cast<VARIANT*>(1))
            p.valueNull = false;
        else
            TakeValues(p, values);
    }
    Stage("GetFileInfo");
    _ZEL_TRACKINFO* info = nullptr;
    r.infoHr = file->GetFileInfo(&info);
    if (info) {
        // This copies the BSTR pointers, not the strings behind them. The texts are taken into r's
        // own strings before FreeTrackInfo, and afterwards only the numbers in r.info may be used.
        r.info = *info;
        auto take = [](BSTR b, std::wstring& text, bool& bNull) {
            bNull = b == nullptr;
            // The stored length is used, so zero units inside a string are kept and show up in the
            // comparison. A null BSTR leaves the text empty and is told from an empty string by
            // the flag alone.
            if (b)
                text.assign(b, SysStringLen(b));
        };
        // Takes the null flag of the two names that have no flag of their own; a null source name
        // still fails later, as its empty text is not "XSQ".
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

// Compares the properties with values worked out from the file's bytes, then the track record with
// the properties. Both r.props and kRows are in index order, so the same i serves for both.
void CInputRunner::CheckReading(const TrackReading& r, const FuzzBytes& bytes, const char* pszMode)
{
    const ExpectedValues expected = ExpectedValuesOf(bytes);
    const ExpectedTag tag = ExpectedTagOf(bytes);
    for (long i = 0; i < kPropertyCount; ++i) {
        const PropertyRow& row = kRows[i];
        const PropertyReading& p = r.props[i];
        const std::string what = Format("%s: property %s (index %ld)", pszMode, row.name.c_str(), i);
        Check(HostMethod::GetPropertyByIndex, p.hr, what.c_str());
        // The identifier has to be handed back even when the property itself fails.
        if (p.id != row.id)
            Fail(Format("%s: identifier 0x%lX handed back, expected 0x%lX", what.c_str(), p.id, row.id));
        if (SUCCEEDED(p.hr) && (p.count != 1 || p.valueNull || p.vt != row.vt || (p.vt == VT_BSTR && p.textNull)))
            Fail(Format("%s: success with count %ld, block %s, type %d", what.c_str(), p.count,
                p.valueNull ? "null" : "set", p.vt));
        if (FAILED(p.hr) && (p.count != 0 || !p.valueNull))
            Fail(Format("%s: failure %s with count %ld and block %s", what.c_str(), Hr(p.hr).c_str(), p.count,
                p.valueNull ? "null" : "set"));
        // The kFixed and kContentId cases below compare values without looking at the result code,
        // so a failure is reported here.
        if (FAILED(p.hr) && (row.expect == Expect::kFixed || row.expect == Expect::kContentId))
            Fail(what + ": a constant property failed with " + Hr(p.hr));
        switch (row.expect) {
        case Expect::kAudio: {
            const ExpectedNumber& e = expected.*row.audio;
            // For some numbers the header allows two outcomes: the expected answer, or a refusal
            // with E_UNEXPECTED.
            const bool bRefusedLarge = e.bMayRefuseAsTooLarge && p.hr == E_UNEXPECTED;
            // The value counts only where success is expected. The cast compares the 32 bits as
            // unsigned: an i4 of -1 matches an expected 4294967295.
            if (!bRefusedLarge && (p.hr != e.hr || (SUCCEEDED(e.hr) && static_cast<unsigned long>(p.i4) != e.value)))
                Fail(Format("%s: %s, expected %s %lu from the audio header", what.c_str(), p.Describe().c_str(),
                    Hr(e.hr).c_str(), e.value));
            break;
        }
        case Expect::kFixed:
            if (row.vt == VT_I4 ? p.i4 != row.fixedNumber : p.text != row.fixedText)
                Fail(what + ": " + p.Describe() + ", expected " +
                    (row.vt == VT_I4 ? std::to_string(row.fixedNumber) : "\"" + Wide2Utf8(row.fixedText) + "\""));
            break;
        case Expect::kFileSize:
            if (p.hr != S_OK || static_cast<unsigned long>(p.i4) != expected.fileSize)
                Fail(Format("%s: %s, the file has %lu bytes", what.c_str(), p.Describe().c_str(), expected.fileSize));
            break;
        case Expect::kContentId:
            if (p.text != expected.contentId)
                Fail(what + ": " + p.Describe() + ", expected \"" + Wide2Utf8(expected.contentId) + "\"");
            break;
        case Expect::kText:
            if (p.hr != S_OK && p.hr != ZEL_E_NO_VALUE)
                Fail(what + ": " + p.Describe() + ", expected a text or ZEL_E_NO_VALUE");
            if (p.hr == S_OK && p.text.empty())
                Fail(what + ": an empty text handed over instead of ZEL_E_NO_VALUE");
            // With a text in the tag, the answer must be S_OK and exactly that text; without one,
            // it must be ZEL_E_NO_VALUE. An empty text with S_OK where the tag has none is thus
            // reported twice, here and above.
            if (tag.bHasText[row.text] ? p.hr != S_OK || p.text != tag.text[row.text] : p.hr != ZEL_E_NO_VALUE)
                Fail(what + ": " + p.Describe() + ", the tag holds " +
                    (tag.bHasText[row.text] ? "\"" + Wide2Utf8(tag.text[row.text]) + "\"" : std::string("no text")));
            break;
        }
    }

    // The track record: the same values, or the first of its failures.
    const std::string what = std::string(pszMode) + ": GetFileInfo";
    Check(HostMethod::GetFileInfo, r.infoHr, what.c_str());
    HRESULT firstFailure = S_OK;
    // If the properties at index 2 and 3 both fail, the record must fail with the code of index 2.
    // Index 1 has no influence on the record's result.
    for (size_t i : kInfoOrder) {
        if (SUCCEEDED(firstFailure) && FAILED(r.props[i].hr))
            firstFailure = r.props[i].hr;
    }
    if (r.infoHr != firstFailure) {
        Fail(what + " gave " + Hr(r.infoHr) + ", the properties it is made of say " + Hr(firstFailure));
        return;
    }
    // The record failed just as its properties did, so there are no fields to compare.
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
        // A null BSTR in the record must go together with ZEL_E_NO_VALUE for the property, so an
        // empty but non-null string does not pass for a missing text.
        if (t.bNull != (p.hr == ZEL_E_NO_VALUE) || (!t.bNull && t.text != p.text))
            Fail(what + ": the " + kRows[t.index].name + " in the record differs from the property");
    }
}

// The identifier is filled in here because this call does not hand one back; SameAnswer leaves it
// out of the comparison.
CInputRunner::PropertyReading CInputRunner::ReadById(ITvxPcFile* file, long id)
{
    PropertyReading p;
    VARIANT* values = nullptr;
    p.id = id;
    p.hr = file->GetPropertyById(id, &p.count, &values);
    TakeValues(p, values);
    return p;
}

void CInputRunner::ProbeId(ITvxPcFile* file, long id, const TrackReading& reading, const char* pszMode)
{
    Stage("GetPropertyById");
    const PropertyReading p = ReadById(file, id);
    const std::string what = Format("%s: GetPropertyById(0x%lX)", pszMode, id);
    Check(HostMethod::GetPropertyById, p.hr, what.c_str());
    // A known identifier must answer exactly as it did by index, failures included. For an unknown
    // one this loop finds no row and the check below applies.
    for (long i = 0; i < kPropertyCount; ++i) {
        if (kRows[i].id == id && !p.SameAnswer(reading.props[i]))
            Fail(what + " gave " + p.Describe() + ", by index it gave " + reading.props[i].Describe());
    }
    // The refusal code depends on whether the host defines the identifier, although the plug-in's
    // table lacks it.
    const HRESULT refused = IsHostDefined(id) ? ZEL_E_UNSUPPORTED_ID : kStandInUndefinedId;
    if (!RowOf(id) && (p.hr != refused || p.count != 0 || !p.valueNull))
        Fail(what + " gave " + p.Describe() + ", expected " + Hr(refused));
}
