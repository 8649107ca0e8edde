// The track-information record and the content identifier text.
#include "XsqFringe.h"
#include "XsqFringeParts.h"
#include "ErrorRecord.h"
#include "QxdHex.h"
#include "WinCom.h"
#include "WinVariant.h"
#include "ZelXsqDefs.h"
#include <cstring>

namespace {

const int kContentIdSize = 20;

// The fields of the host's track record that properties fill, each made as
// its property is, in this order. The record's layout is the host's and
// fixed: a property without a field here is not in the record.
struct RecordField {
    long lPropertyId;
    long _ZEL_TRACKINFO::*pNumber;
    BSTR _ZEL_TRACKINFO::*pText;
};

constexpr RecordField kRecordFields[] = {
    {zelProp_duration, &_ZEL_TRACKINFO::m_duration, nullptr},
    {zelProp_formatId, &_ZEL_TRACKINFO::m_FormatId, nullptr},
    {zelProp_codecId, &_ZEL_TRACKINFO::m_codecId, nullptr},
    {zelProp_bitRate, &_ZEL_TRACKINFO::m_bitRate, nullptr},
    {zelProp_fileSize, &_ZEL_TRACKINFO::m_fileSize, nullptr},
    {zelProp_srcContentId, nullptr, &_ZEL_TRACKINFO::m_srcContentId},
    {zelProp_title, nullptr, &_ZEL_TRACKINFO::m_title},
    {zelProp_album, nullptr, &_ZEL_TRACKINFO::m_album},
    {zelProp_artist, nullptr, &_ZEL_TRACKINFO::m_artist_principal},
    {zelProp_srcName, nullptr, &_ZEL_TRACKINFO::m_SrcName},
};
constexpr size_t kRecordFieldCount = sizeof kRecordFields / sizeof kRecordFields[0];

// Each field's property is in the table, with the field's type.
constexpr bool FieldsHaveRows()
{
    for (const RecordField& field : kRecordFields) {
        const ZelPropertyInfo* pRow = ZelPropertyOf(field.lPropertyId);
        if (!pRow || pRow->type != (field.pNumber ? VT_I4 : VT_BSTR))
            return false;
    }
    return true;
}
static_assert(FieldsHaveRows(), "a track record field without its property row");

// A host text into the working record: a null string removes the frame, any
// other (an empty one too) becomes UTF-16 text.
void TakeText(BSTR bstrText, TagText& text)
{
    text.m_strText = bstrText ? bstrText : L"";
    text.m_ulCharCode = bstrText ? kCharCodeUtf16 : kCharCodeNone;
}

} // namespace

// *pbstrContentId must be null or a valid BSTR on entry, because success frees it; on failure it
// is left as it was.
HRESULT CXsqFringe::GetContentId(const SecureAudioHeader& header, BSTR* pbstrContentId)
{
    ZEL_FUNCTION(L"CXsqFringe::GetContentId");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT& hr) {
        // The three header parts are packed back to back, so their sizes together must not exceed
        // kContentIdSize.
        unsigned char abyContentId[kContentIdSize] = {};
        unsigned char* pOut = abyContentId;
        pOut = static_cast<unsigned char*>(memcpy(pOut, header.m_abyContentId1, sizeof header.m_abyContentId1)) + sizeof header.m_abyContentId1;
        pOut = static_cast<unsigned char*>(memcpy(pOut, header.m_abyContentId2, sizeof header.m_abyContentId2)) + sizeof header.m_abyContentId2;
        memcpy(pOut, header.m_abyContentId3, sizeof header.m_abyContentId3);

        // Two hex digits per byte plus the terminator: 20 bytes need 41 characters.
        wchar_t szText[2 * kContentIdSize + 1] = {};
        hr = CQxdHex::HexFromBinary(szText, abyContentId, kContentIdSize);
        if (FAILED(hr)) ZEL_FAIL(hr, L"CQxdHex::HexFromBinary() failed. [0x%08X]", hr);
        win::CBstr text(SysAllocString(szText));
        if (!text) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
        // The caller's old string goes with this holder, once the new one is in.
        win::CBstr previous(*pbstrContentId);
        *pbstrContentId = text.Detach();
    });
}

HRESULT CXsqFringe::GetFileInfo(_ZEL_TRACKINFO** ppData)
{
    ZEL_FUNCTION(L"CXsqFringe::GetFileInfo");
    return OnOpenTrack(zelFunction, [&](HRESULT& hr) {
        if (!ppData) ZEL_FAIL(E_POINTER, L"ppData is NULL.");
        *ppData = nullptr;
        win::CVariant values[kRecordFieldCount];
        for (size_t i = 0; i < kRecordFieldCount; ++i)
            MakeValue(*ZelPropertyOf(kRecordFields[i].lPropertyId), *values[i].Get(), hr, zelFunction);

        win::CCoTaskMem<_ZEL_TRACKINFO> record = win::AllocCoTaskMem<_ZEL_TRACKINFO>();
        if (!record.Get()) ZEL_FAIL(E_OUTOFMEMORY, L"::CoTaskMemAlloc( %d ) failed.", static_cast<int>(sizeof(_ZEL_TRACKINFO)));
        _ZEL_TRACKINFO* pInfo = record.Get();
        ZeroMemory(pInfo, sizeof *pInfo);
        pInfo->m_Size = sizeof(_ZEL_TRACKINFO);
        // The strings pass into the record; a text without a value stays null.
        for (size_t i = 0; i < kRecordFieldCount; ++i) {
            const VARIANT value = values[i].Detach();
            if (kRecordFields[i].pNumber)
                pInfo->*kRecordFields[i].pNumber = value.lVal;
            else
                pInfo->*kRecordFields[i].pText = value.vt == VT_BSTR ? value.bstrVal : nullptr;
        }
        *ppData = record.Detach();
        hr = S_OK;
    });
}

HRESULT CXsqFringe::PutFileInfo(_ZEL_TRACKINFO* pData)
{
    ZEL_FUNCTION(L"CXsqFringe::PutFileInfo");
    return OnOpenTrack(zelFunction, [&](HRESULT& hr) {
        if (!pData) ZEL_FAIL(E_POINTER, L"pData is NULL.");
        RaiseUnlessWritable(zelFunction);
        // Every text the record carries is set; the others keep their values.
        TagProperties working = m_tagProperties;
        for (const RecordField& field : kRecordFields) {
            const ZelPropertyInfo& row = *ZelPropertyOf(field.lPropertyId);
            if (row.writable)
                TakeText(pData->*field.pText, working.m_aTexts[row.frameOrder]);
        }
        hr = CommitTag(working, zelFunction);
    });
}
