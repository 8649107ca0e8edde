// The track-information record and the content identifier text.
#include "XsqFringe.h"
#include "XsqFringeParts.h"
#include "ErrorRecord.h"
#include "QxdHex.h"
#include "WinCom.h"
#include "ZelResult.h"
#include <cstring>

namespace {

// Converts between the open track's state and the host's COM-style track record, and builds the
// content identifier as hex text. GetFileInfo gathers audio values, file size, identifier and tag
// texts into local owners, then moves them into one CoTaskMem block for the caller. PutFileInfo
// goes the other way for title, album and artist only, through a working copy of m_tagProperties
// that it passes to CommitTag. Both run inside OnOpenTrack, while GetContentId needs just a
// header.
const long kFormatId = 4;
const wchar_t kSourceName[] = L"XSQ";
const int kContentIdSize = 20;

// A tag text for the host: null when the frame is absent or its text empty.
void TextOrNull(const std::wstring& strText, unsigned long ulCharCode, BSTR* pbstrText, const wchar_t* zelFunction)
{
    // The char code decides first: text left beside kCharCodeNone is still reported as absent. The
    // slot is not written on this path, so the caller must pass one that is already null, as Put()
    // does.
    if (ulCharCode == kCharCodeNone || strText.empty())
        return;
    *pbstrText = SysAllocStringLen(strText.data(), static_cast<UINT>(strText.size()));
    if (!*pbstrText) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");
}

// A host text into the working record: a null string removes the frame, any
// other (an empty one too) becomes UTF-16 text.
void TakeText(BSTR bstrText, std::wstring& strText, unsigned long& ulCharCode)
{
    // Assigning a null pointer to a wstring is undefined, hence the substitute. The assignment
    // stops at the first null character.
    strText = bstrText ? bstrText : L"";
    ulCharCode = bstrText ? kCharCodeUtf16 : kCharCodeNone;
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
        const unsigned long ulDuration = AudioValueOrRaise(&CXsqFringe::GetDuration, L"GetDuration() failed. [0x%08X]", hr, zelFunction);
        const unsigned long ulCodecId = AudioValueOrRaise(&CXsqFringe::GetCodecId, L"GetCodecId() failed. [0x%08X]", hr, zelFunction);
        const unsigned long ulBitrate = AudioValueOrRaise(&CXsqFringe::GetBitrate, L"GetBitrate() failed. [0x%08X]", hr, zelFunction);
        const unsigned long ulFileSize = FileSizeOrRaise(hr, zelFunction);
        win::CBstr contentId;
        ContentIdOrRaise(contentId.Put(), hr, zelFunction);

        win::CBstr title, album, artist;
        TextOrNull(m_tagProperties.m_strTitle, m_tagProperties.m_ulTitleCharCode, title.Put(), zelFunction);
        TextOrNull(m_tagProperties.m_strAlbum, m_tagProperties.m_ulAlbumCharCode, album.Put(), zelFunction);
        TextOrNull(m_tagProperties.m_strArtist, m_tagProperties.m_ulArtistCharCode, artist.Put(), zelFunction);
        win::CBstr sourceName(SysAllocString(kSourceName));
        if (!sourceName.Get()) ZEL_FAIL(E_OUTOFMEMORY, L"::SysAllocString() failed.");

        // Allocated after every string, so no failure can follow once strings move in.
        // CoTaskMemFree would release only the block, not the BSTRs inside it.
        win::CCoTaskMem<_ZEL_TRACKINFO> record = win::AllocCoTaskMem<_ZEL_TRACKINFO>();
        if (!record.Get()) ZEL_FAIL(E_OUTOFMEMORY, L"::CoTaskMemAlloc( %d ) failed.", static_cast<int>(sizeof(_ZEL_TRACKINFO)));
        _ZEL_TRACKINFO* pInfo = record.Get();
        // CoTaskMemAlloc does not clear memory; this makes every field not set below read as zero
        // or null.
        ZeroMemory(pInfo, sizeof *pInfo);
        pInfo->m_Size = sizeof(_ZEL_TRACKINFO);
        pInfo->m_duration = static_cast<long>(ulDuration);
        pInfo->m_FormatId = kFormatId;
        pInfo->m_codecId = static_cast<long>(ulCodecId);
        pInfo->m_bitRate = static_cast<long>(ulBitrate);
        pInfo->m_fileSize = static_cast<long>(ulFileSize);
        // From here the record owns the strings, and the caller must free each one as well as the
        // block.
        pInfo->m_SrcName = sourceName.Detach();
        pInfo->m_srcContentId = contentId.Detach();
        pInfo->m_title = title.Detach();
        pInfo->m_album = album.Detach();
        pInfo->m_artist_principal = artist.Detach();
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
        // Copying first keeps the tag fields not replaced below, and leaves m_tagProperties
        // unchanged while the new texts are taken.
        TagProperties working = m_tagProperties;
        TakeText(pData->m_title, working.m_strTitle, working.m_ulTitleCharCode);
        TakeText(pData->m_album, working.m_strAlbum, working.m_ulAlbumCharCode);
        TakeText(pData->m_artist_principal, working.m_strArtist, working.m_ulArtistCharCode);
        hr = CommitTag(working, zelFunction);
    });
}
