// Properties by identifier and by index, and writing title, album and artist.
#include "XsqFringe.h"
#include "XsqFringeParts.h"
#include "ErrorRecord.h"
#include "PropertyDefinition.h"
#include "WinCom.h"
#include "WinVariant.h"
#include "ZelResult.h"
#include <cstring>

namespace {
const long kFormatId = 4;
const long kSamplingFrequency = 44100;
const wchar_t kSourceName[] = L"XSQ";
} // namespace

// Index order is the order of GetPropertyByIndex.
const CXsqFringe::PropertyRow CXsqFringe::kProperties[kPropertyCount] = {
    AudioRow(zelProp_duration, &CXsqFringe::GetDuration, L"GetDuration() failed. [0x%08X]"),
    ConstantRow(zelProp_formatId, kFormatId),
    AudioRow(zelProp_codecId, &CXsqFringe::GetCodecId, L"GetCodecId() failed. [0x%08X]"),
    AudioRow(zelProp_bitRate, &CXsqFringe::GetBitrate, L"GetBitrate() failed. [0x%08X]"),
    ComputedRow(zelProp_fileSize, VT_I4, &CXsqFringe::MakeFileSize),
    AudioRow(zelProp_channels, &CXsqFringe::GetChannel, L"GetChannel() failed. [0x%08X]"),
    ConstantRow(zelProp_samplingFrequency, kSamplingFrequency),
    ComputedRow(zelProp_srcContentId, VT_BSTR, &CXsqFringe::MakeContentId),
    TextRow(zelProp_title, &TagProperties::m_strTitle, &TagProperties::m_ulTitleCharCode, L"Title was not found."),
    TextRow(zelProp_album, &TagProperties::m_strAlbum, &TagProperties::m_ulAlbumCharCode, L"Album name was not found."),
    TextRow(zelProp_artist, &TagProperties::m_strArtist, &TagProperties::m_ulArtistCharCode, L"Artist name was not found."),
    AudioRow(zelProp_pcmDataSize, &CXsqFringe::GetPcmDataSize, L"getPCMDataSize() failed. [0x%08X]"),
    ComputedRow(zelProp_srcName, VT_BSTR, &CXsqFringe::MakeSourceName),
};

const CXsqFringe::PropertyRow* CXsqFringe::FindProperty(long lPropertyId)
{
    for (const PropertyRow& row : kProperties) {
        if (row.lId == lPropertyId)
            return &row;
    }
    return nullptr;
}

unsigned long CXsqFringe::AudioValueOrRaise(AudioValue audio, const wchar_t* pszFailure, HRESULT& hr,
    const wchar_t* zelFunction)
{
    unsigned long ulValue = 0;
    hr = (this->*audio)(m_audioHeader, &ulValue);
    if (FAILED(hr)) ZEL_FAIL(hr, pszFailure, hr);
    return ulValue;
}

unsigned long CXsqFringe::FileSizeOrRaise(HRESULT& hr, const wchar_t* zelFunction)
{
    unsigned long ulSize = 0;
    hr = m_file.GetFileSize(&ulSize);
    if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFile::GetFileSize() failed. [0x%08X]", hr);
    // The host takes sizes as signed 32-bit values.
    if (ulSize > 0x7FFFFFFF) ZEL_FAIL(E_UNEXPECTED, L"CXsqFile::GetFileSize() failed. [%d]", ulSize);
    return ulSize;
}

void CXsqFringe::ContentIdOrRaise(BSTR* pbstrContentId, HRESULT& hr, const wchar_t* zelFunction)
{
    hr = GetContentId(m_secureAudioHeader, pbstrContentId);
    if (FAILED(hr)) ZEL_FAIL(hr, L"GetContentId() failed. [0x%08X]", hr);
}

void CXsqFringe::MakeAudioValue(const PropertyRow& row, VARIANT& value, HRESULT& hr)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyById");
    value.vt = VT_I4;
    value.lVal = static_cast<long>(AudioValueOrRaise(row.audio, row.pszFailure, hr, zelFunction));
}

void CXsqFringe::MakeConstant(const PropertyRow& row, VARIANT& value, HRESULT&)
{
    value.vt = VT_I4;
    value.lVal = row.lConstant;
}

void CXsqFringe::MakeFileSize(const PropertyRow&, VARIANT& value, HRESULT& hr)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyById");
    value.vt = VT_I4;
    value.lVal = static_cast<long>(FileSizeOrRaise(hr, zelFunction));
}

void CXsqFringe::MakeSourceName(const PropertyRow&, VARIANT& value, HRESULT&)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyById");
    value.bstrVal = SysAllocString(kSourceName);
    if (!value.bstrVal) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
    value.vt = VT_BSTR;
}

void CXsqFringe::MakeContentId(const PropertyRow&, VARIANT& value, HRESULT& hr)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyById");
    value.bstrVal = nullptr;
    ContentIdOrRaise(&value.bstrVal, hr, zelFunction);
    value.vt = VT_BSTR;
}

void CXsqFringe::MakeText(const PropertyRow& row, VARIANT& value, HRESULT&)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyById");
    const std::wstring& strText = m_tagProperties.*row.pText;
    if (m_tagProperties.*row.pCharCode == kCharCodeNone || strText.empty()) ZEL_FAIL(ZEL_E_NO_VALUE, row.pszFailure);
    value.bstrVal = SysAllocStringLen(strText.data(), static_cast<UINT>(strText.size()));
    if (!value.bstrVal) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
    value.vt = VT_BSTR;
}

HRESULT CXsqFringe::GetPropertyCount(long* plCount)
{
    ZEL_FUNCTION(L"CXsqFringe::GetPropertyCount");
    return OnOpenTrack(zelFunction, [&](HRESULT&) {
        if (!plCount) ZEL_FAIL(E_POINTER, L"plCount is NULL.");
        *plCount = kPropertyCount;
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
        const PropertyRow* pRow = FindProperty(lPropertyId);
        if (!pRow) ZEL_THROW(ZEL_E_UNSUPPORTED_ID, L"Unsupported property id is specified. [0x%08X]", lPropertyId);
        win::CVariant value;
        (this->*pRow->make)(*pRow, *value.Get(), hrStep);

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
        if (static_cast<unsigned long>(lIndex) >= static_cast<unsigned long>(kPropertyCount)) ZEL_THROW(E_INVALIDARG, L"Invalid index is specified. [%d]", lIndex);
        *plPropertyId = kProperties[lIndex].lId;
        long lCount = 0;
        hr = GetPropertyById(*plPropertyId, &lCount, ppValue);
        *plCount = SUCCEEDED(hr) ? lCount : 0;
    });
}

void CXsqFringe::RaiseUnlessWritable(const wchar_t* zelFunction) const
{
    if (m_lFlag == zelOpen_readOnly) ZEL_FAIL(ZEL_E_READ_ONLY, L"This file is opened with zelOpen_readOnly.");
    if (m_dwFileAttributes & FILE_ATTRIBUTE_READONLY) ZEL_FAIL(ZEL_E_READ_ONLY, L"This file is ReadOnly.");
}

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
        const PropertyRow* pRow = FindProperty(lPropertyId);
        if (pRow && !pRow->bWritable) ZEL_THROW(ZEL_E_READ_ONLY, L"Read only property is specified. [0x%08X]", lPropertyId);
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
        working.*pRow->pText = strText;
        working.*pRow->pCharCode = ulCharCode;
        hr = CommitTag(working, zelFunction);
    });
}
