// Properties by identifier and by index, each made from its row of the kit's
// property table, and writing the tag texts.
#include "XsqFringe.h"
#include "XsqFringeParts.h"
#include "ErrorRecord.h"
#include "PropertyDefinition.h"
#include "WinCom.h"
#include "WinVariant.h"
#include "ZelXsqDefs.h"
#include <cstring>

namespace {

// What the track makes of the kit's table: a host may write only tag texts,
// and every tag text is a string read from its frame.
constexpr bool RowsAreServable()
{
    for (const ZelPropertyInfo& row : zelPropertyTable) {
        const bool bText = row.source == zelSource_tagText;
        if (row.writable && !bText)
            return false;
        if (bText != (row.frame != nullptr) || (bText && row.type != VT_BSTR))
            return false;
        if (row.type != VT_I4 && row.type != VT_BSTR)
            return false;
    }
    return true;
}
static_assert(RowsAreServable(), "a property row the track layer cannot serve");

} // namespace

const CXsqFringe::SourceMaker CXsqFringe::kSourceMakers[] = {
    {zelSource_fixed, &CXsqFringe::MakeFixed, nullptr, nullptr},
    {zelSource_duration, &CXsqFringe::MakeAudioValue, &CXsqFringe::GetDuration, L"GetDuration() failed. [0x%08X]"},
    {zelSource_codec, &CXsqFringe::MakeAudioValue, &CXsqFringe::GetCodecId, L"GetCodecId() failed. [0x%08X]"},
    {zelSource_bitRate, &CXsqFringe::MakeAudioValue, &CXsqFringe::GetBitrate, L"GetBitrate() failed. [0x%08X]"},
    {zelSource_channels, &CXsqFringe::MakeAudioValue, &CXsqFringe::GetChannel, L"GetChannel() failed. [0x%08X]"},
    {zelSource_pcmDataSize, &CXsqFringe::MakeAudioValue, &CXsqFringe::GetPcmDataSize,
        L"getPCMDataSize() failed. [0x%08X]"},
    {zelSource_fileSize, &CXsqFringe::MakeFileSize, nullptr, nullptr},
    {zelSource_contentId, &CXsqFringe::MakeContentId, nullptr, nullptr},
    {zelSource_tagText, &CXsqFringe::MakeText, nullptr, nullptr},
};

void CXsqFringe::MakeValue(const ZelPropertyInfo& row, VARIANT& value, HRESULT& hr, const wchar_t* zelFunction)
{
    for (const SourceMaker& source : kSourceMakers) {
        if (source.source == row.source) {
            (this->*source.make)(row, source, value, hr, zelFunction);
            return;
        }
    }
    ZEL_FAIL(E_UNEXPECTED, L"No value source for property id. [0x%08X]", row.id);
}

void CXsqFringe::MakeFixed(const ZelPropertyInfo& row, const SourceMaker&, VARIANT& value, HRESULT&,
    const wchar_t* zelFunction)
{
    if (row.type == VT_I4) {
        value.vt = VT_I4;
        value.lVal = row.fixedNumber;
        return;
    }
    value.bstrVal = SysAllocString(row.fixedText);
    if (!value.bstrVal) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
    value.vt = VT_BSTR;
}

void CXsqFringe::MakeAudioValue(const ZelPropertyInfo&, const SourceMaker& source, VARIANT& value, HRESULT& hr,
    const wchar_t* zelFunction)
{
    unsigned long ulValue = 0;
    hr = (this->*source.audio)(m_audioHeader, &ulValue);
    if (FAILED(hr)) ZEL_FAIL(hr, source.pszFailure, hr);
    value.vt = VT_I4;
    value.lVal = static_cast<long>(ulValue);
}

void CXsqFringe::MakeFileSize(const ZelPropertyInfo&, const SourceMaker&, VARIANT& value, HRESULT& hr,
    const wchar_t* zelFunction)
{
    unsigned long ulSize = 0;
    hr = m_file.GetFileSize(&ulSize);
    if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFile::GetFileSize() failed. [0x%08X]", hr);
    // The host takes sizes as signed 32-bit values.
    if (ulSize > 0x7FFFFFFF) ZEL_FAIL(E_UNEXPECTED, L"CXsqFile::GetFileSize() failed. [%d]", ulSize);
    value.vt = VT_I4;
    value.lVal = static_cast<long>(ulSize);
}

void CXsqFringe::MakeContentId(const ZelPropertyInfo&, const SourceMaker&, VARIANT& value, HRESULT& hr,
    const wchar_t* zelFunction)
{
    value.bstrVal = nullptr;
    hr = GetContentId(m_secureAudioHeader, &value.bstrVal);
    if (FAILED(hr)) ZEL_FAIL(hr, L"GetContentId() failed. [0x%08X]", hr);
    value.vt = VT_BSTR;
}

void CXsqFringe::MakeText(const ZelPropertyInfo& row, const SourceMaker&, VARIANT& value, HRESULT&,
    const wchar_t* zelFunction)
{
    const TagText& text = m_tagProperties.m_aTexts[row.frameOrder];
    if (text.m_ulCharCode == kCharCodeNone || text.m_strText.empty())
        return;
    value.bstrVal = SysAllocStringLen(text.m_strText.data(), static_cast<UINT>(text.m_strText.size()));
    if (!value.bstrVal) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
    value.vt = VT_BSTR;
}

HRESULT CXsqFringe::GetPropertyCount(long* plCount)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyCount");
    return OnOpenTrack(zelFunction, [&](HRESULT&) {
        if (!plCount) ZEL_FAIL(E_POINTER, L"plCount is NULL.");
        *plCount = ZEL_PROPERTY_COUNT;
    });
}

HRESULT CXsqFringe::GetPropertyById(long lPropertyId, long* plCount, VARIANT** ppValue)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyById");
    return OnOpenTrack(zelFunction, [&](HRESULT& hr) {
        if (!plCount) ZEL_FAIL(E_POINTER, L"plCount is NULL.");
        if (!ppValue) ZEL_FAIL(E_POINTER, L"ppValue is NULL.");
        *plCount = 0;
        *ppValue = nullptr;
        HRESULT hrStep = ValidatePropertyId(lPropertyId);
        if (FAILED(hrStep)) ZEL_FAIL(hrStep, L"Undefined property id was specified. [0x%08X]", lPropertyId);
        const ZelPropertyInfo* pRow = ZelPropertyOf(lPropertyId);
        if (!pRow) ZEL_THROW(ZEL_E_UNSUPPORTED_ID, L"Unsupported property id is specified. [0x%08X]", lPropertyId);
        win::CVariant value;
        MakeValue(*pRow, *value.Get(), hrStep, zelFunction);
        // An absent or empty tag text; the record names it as a person would.
        if (!value.IsValid()) ZEL_FAIL(ZEL_E_NO_VALUE, L"%s was not found.", pRow->caption);

        win::CCoTaskMem<VARIANT> block = win::AllocCoTaskMem<VARIANT>();
        if (!block.Get()) ZEL_FAIL(E_OUTOFMEMORY, L"::CoTaskMemAlloc( %d ) failed.", static_cast<int>(sizeof(VARIANT)));
        VariantInit(block.Get());
        const HRESULT hrCopy = VariantCopy(block.Get(), value.Get());
        if (FAILED(hrCopy)) ZEL_FAIL(hrCopy, L"::VariantCopy() failed. [0x%08X]", hrCopy);
        *ppValue = block.Detach();
        *plCount = 1;
        hr = hrStep;
    });
}

HRESULT CXsqFringe::GetPropertyByIndex(long lIndex, long* plPropertyId, long* plCount, VARIANT** ppValue)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyByIndex");
    return OnOpenTrack(zelFunction, [&](HRESULT& hr) {
        if (!plPropertyId) ZEL_FAIL(E_POINTER, L"plPropertyId is NULL.");
        if (!plCount) ZEL_FAIL(E_POINTER, L"plCount is NULL.");
        if (!ppValue) ZEL_FAIL(E_POINTER, L"ppValue is NULL.");
        *plPropertyId = 0;
        *plCount = 0;
        *ppValue = nullptr;
        // Unsigned, so a negative index is out of range too.
        if (static_cast<unsigned long>(lIndex) >= static_cast<unsigned long>(ZEL_PROPERTY_COUNT)) ZEL_THROW(E_INVALIDARG, L"Invalid index is specified. [%d]", lIndex);
        *plPropertyId = zelPropertyTable[lIndex].id;
        long lCount = 0;
        hr = GetPropertyById(*plPropertyId, &lCount, ppValue);
        *plCount = SUCCEEDED(hr) ? lCount : 0;
    });
}

// Tests the open mode and the attributes read by OpenPcFile, so a read-only mark set or removed on
// disk later has no effect until the file is reopened.
void CXsqFringe::RaiseUnlessWritable(const wchar_t* zelFunction) const
{
    if (m_lFlag == zelOpen_readOnly) ZEL_FAIL(ZEL_E_READ_ONLY, L"This file is opened with zelOpen_readOnly.");
    if (m_dwFileAttributes & FILE_ATTRIBUTE_READONLY) ZEL_FAIL(ZEL_E_READ_ONLY, L"This file is ReadOnly.");
}

// The caller gets ZEL_E_WRITE_FAILED whatever the container returned; its own code appears only in
// the message. The cache is replaced after the write, so a failed one leaves the old texts
// readable.
HRESULT CXsqFringe::CommitTag(const TagProperties& working, const wchar_t* zelFunction)
{
    const HRESULT hr = m_file.PutProperties(&working);
    if (FAILED(hr)) ZEL_FAIL(ZEL_E_WRITE_FAILED, L"CXsqFile::PutProperties( %s ) failed. [0x%08X]", m_strFileName.c_str(), hr);
    m_tagProperties = working;
    return hr;
}

HRESULT CXsqFringe::PutPropertyById(long lPropertyId, long lCount, VARIANT* pValue)
{
    ZEL_FUNCTION(L"CXsqFringe::PutPropertyById");
    return OnOpenTrack(zelFunction, [&](HRESULT& hr) {
        hr = ValidatePropertyId(lPropertyId);
        if (FAILED(hr)) ZEL_FAIL(hr, L"Undefined property id was specified. [0x%08X]", lPropertyId);
        RaiseUnlessWritable(zelFunction);
        const ZelPropertyInfo* pRow = ZelPropertyOf(lPropertyId);
        if (pRow && !pRow->writable) ZEL_THROW(ZEL_E_READ_ONLY, L"Read only property is specified. [0x%08X]", lPropertyId);
        if (!pRow) ZEL_THROW(ZEL_E_UNSUPPORTED_ID, L"Unsupported property is specified. [0x%08X]", lPropertyId);

        TagProperties working = m_tagProperties;
        std::wstring strText;
        unsigned long ulCharCode = kCharCodeNone;
        // The host removes a text with a null value, or with any value whose
        // 32-bit word at offset 8 (the value, after the type and three
        // reserved words) is zero; the count does not matter then.
        unsigned long ulWord = 0;
        if (pValue)
            memcpy(&ulWord, reinterpret_cast<const BYTE*>(pValue) + 8, sizeof ulWord);
        if (ulWord != 0) {
            if (pValue->vt != VT_BSTR) ZEL_FAIL(E_INVALIDARG, L"Specified VARIANT is not VT_BSTR. [%d]", pValue->vt);
            if (lCount != 1) ZEL_FAIL(E_INVALIDARG, L"lCount is %d.", lCount);
            strText = pValue->bstrVal;
            ulCharCode = kCharCodeUtf16;
        }
        working.m_aTexts[pRow->frameOrder] = {strText, ulCharCode};
        hr = CommitTag(working, zelFunction);
    });
}

HRESULT CXsqFringe::GetValue(long lPropertyId, VARIANT* pValue)
{
    ZEL_FUNCTION(L"CXsqFringe::GetValue");
    return OnOpenTrack(zelFunction, [&](HRESULT& hr) {
        if (!pValue) ZEL_FAIL(E_POINTER, L"pValue is NULL.");
        VariantInit(pValue);
        const ZelPropertyInfo* pRow = ZelPropertyOf(lPropertyId);
        if (!pRow) ZEL_THROW(ZEL_E_UNSUPPORTED_ID, L"Unsupported property id is specified. [0x%08X]", lPropertyId);
        // A tag text the file does not have stays VT_EMPTY, without a record.
        win::CVariant value;
        MakeValue(*pRow, *value.Get(), hr, zelFunction);
        *pValue = value.Detach();
    });
}

HRESULT CXsqFringe::PutTexts(const long* plPropertyIds, const VARIANT* pValues, size_t count)
{
    ZEL_FUNCTION(L"CXsqFringe::PutTexts");
    return OnOpenTrack(zelFunction, [&](HRESULT& hr) {
        RaiseUnlessWritable(zelFunction);
        TagProperties working = m_tagProperties;
        for (size_t i = 0; i < count; ++i) {
            const ZelPropertyInfo* pRow = ZelPropertyOf(plPropertyIds[i]);
            if (!pRow) ZEL_THROW(ZEL_E_UNSUPPORTED_ID, L"Unsupported property is specified. [0x%08X]", plPropertyIds[i]);
            if (!pRow->writable) ZEL_THROW(ZEL_E_READ_ONLY, L"Read only property is specified. [0x%08X]", plPropertyIds[i]);
            const VARIANT& value = pValues[i];
            if (value.vt != VT_EMPTY && value.vt != VT_BSTR) ZEL_FAIL(E_INVALIDARG, L"Specified VARIANT is not VT_BSTR. [%d]", value.vt);
            const bool bSet = value.vt == VT_BSTR && value.bstrVal;
            working.m_aTexts[pRow->frameOrder] = {bSet ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) :
                                                         std::wstring(),
                bSet ? kCharCodeUtf16 : kCharCodeNone};
        }
        hr = CommitTag(working, zelFunction);
    });
}
