// The tag as written: always one block of kWrittenTagSize bytes, the data
// behind it moved first when the old tag had another size.
#include "XsqFile.h"
#include "XsqFileParts.h"
#include "ErrorRecord.h"
#include "WinOnFailure.h"
#include <cstring>

using namespace XsqFileParts;

namespace {

// Writing text: character code -> encoding byte and frame body.
// Each appends the text and its terminator and answers the bytes appended.
unsigned long EncodeAnsi(const std::wstring& strText, BYTE* pOut)
{
    const unsigned long kMaxBytes = 125;
    std::string ansi;
    const int nWide = static_cast<int>(strText.size());
    const int nBytes = nWide ? WideCharToMultiByte(CP_THREAD_ACP, 0, strText.data(), nWide, nullptr, 0, nullptr, nullptr) : 0;
    if (nBytes > 0) {
        ansi.resize(nBytes);
        WideCharToMultiByte(CP_THREAD_ACP, 0, strText.data(), nWide, &ansi[0], nBytes, nullptr, nullptr);
    }
    const unsigned long ulLength = ansi.size() > kMaxBytes ? kMaxBytes : static_cast<unsigned long>(ansi.size());
    memcpy(pOut, ansi.data(), ulLength);
    pOut[ulLength] = 0;
    return ulLength + 1;
}

unsigned long EncodeUtf16(const std::wstring& strText, BYTE* pOut)
{
    const size_t kMaxUnits = CXsqFile::kMaxTextUnits;
    const size_t nUnits = strText.size() > kMaxUnits ? kMaxUnits : strText.size();
    for (size_t i = 0; i < nUnits; ++i) {
        pOut[2 * i] = static_cast<BYTE>(strText[i] >> 8);
        pOut[2 * i + 1] = static_cast<BYTE>(strText[i] & 0xFF);
    }
    pOut[2 * nUnits] = 0;
    pOut[2 * nUnits + 1] = 0;
    return static_cast<unsigned long>(2 * nUnits + 2);
}

struct TextEncoding {
    unsigned long ulCharCode;
    BYTE byEncoding;
    unsigned long (*encode)(const std::wstring& strText, BYTE* pOut);
};

const TextEncoding kTextEncodings[] = {
    {kCharCodeAnsi, 0, EncodeAnsi},
    {kCharCodeUtf16, 2, EncodeUtf16},
};

// Every kept text at its longest still fits the written tag.
static_assert(CXsqFile::kTagHeaderSize + kTagTextCount * CXsqFile::kMaxFrameLength <= CXsqFile::kWrittenTagSize,
    "the tag texts of the property table do not fit a written tag");

// A tag with no text holds an empty title.
constexpr size_t kPlaceholderSlot = TagSlotOf(zelProp_title);

// Header of every tag written: "ID3", version 4.0, no flags, size 1014.
const BYTE kWrittenTagHeader[CXsqFile::kTagHeaderSize] = {'I', 'D', '3', 4, 0, 0, 0x00, 0x00, 0x07, 0x76};

// The file as a write will leave it, read before the write: the new tag,
// then everything that stands behind the old one.
class CWrittenFileSource : public CJournalSource {
public:
    CWrittenFileSource(CStorage& storage, const BYTE* pTag, unsigned long ulTagSize, unsigned long ulFileSize)
        : m_storage(storage), m_pTag(pTag), m_ulTagSize(ulTagSize), m_ulFileSize(ulFileSize)
    {
    }
    bool Size(ULONGLONG* pullSize) override
    {
        *pullSize = static_cast<ULONGLONG>(m_ulFileSize) - m_ulTagSize + CXsqFile::kWrittenTagSize;
        return true;
    }
    bool ReadAt(ULONGLONG ullAt, void* pData, DWORD ulSize) override
    {
        BYTE* pOut = static_cast<BYTE*>(pData);
        const DWORD ulFromTag = ullAt < CXsqFile::kWrittenTagSize ?
            static_cast<DWORD>(CXsqFile::kWrittenTagSize - ullAt < ulSize ? CXsqFile::kWrittenTagSize - ullAt : ulSize) : 0;
        if (ulFromTag > 0)
            memcpy(pOut, m_pTag + ullAt, ulFromTag);
        const ULONGLONG ullRest = ullAt + ulFromTag - CXsqFile::kWrittenTagSize + m_ulTagSize;
        return ulFromTag == ulSize || m_storage.ReadAt(ullRest, pOut + ulFromTag, ulSize - ulFromTag);
    }

private:
    CStorage& m_storage;
    const BYTE* m_pTag;
    unsigned long m_ulTagSize;
    unsigned long m_ulFileSize;
};

} // namespace

HRESULT CXsqFile::PutProperties(const TagProperties* pTagProperties)
{
    ZEL_FUNCTION(L"CXsqFile::PutProperties");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT& hr) {
        CStorage& storage = Storage();
        const wchar_t* pszPath = m_strPath.c_str();
        const ULONGLONG ullFileSize = FullSizeOrRaise(zelFunction);
        // The writer counts in 32 bits: a larger file would be moved in part.
        if (ullFileSize >= kSizeCap) ZEL_FAIL(E_UNEXPECTED, L"File is too large to rewrite its tag. [%s] [%I64u]", pszPath, ullFileSize);
        // Its bytes are not yet where a write would move them from.
        if (m_pView) ZEL_FAIL(E_UNEXPECTED, L"An interrupted write of this file is pending; it cannot be written. [%s]", pszPath);

        TagProperties scratch;
        unsigned long ulTagSize = 0;
        CStorageSource source(storage);
        hr = ReadId3TagFrom(source, static_cast<unsigned long>(ullFileSize), &scratch, &ulTagSize);
        if (FAILED(hr)) ZEL_FAIL(hr, L"::ReadFringe( %s ) failed. [0x%08X]", pszPath, hr);
        hr = WriteId3TagOn(&storage, pTagProperties, ulTagSize, static_cast<unsigned long>(ullFileSize));
        if (FAILED(hr)) ZEL_FAIL(hr, L"WriteId3Tag( %s ) failed. [0x%08X]", pszPath, hr);
    });
}

HRESULT CXsqFile::WriteId3Tag(HANDLE hFile, const TagProperties* pTagProperties, unsigned long ulTagSize,
    unsigned long ulFileSize)
{
    CFileStorage storage(hFile);
    return WriteId3TagOn(hFile == INVALID_HANDLE_VALUE ? nullptr : &storage, pTagProperties, ulTagSize, ulFileSize);
}

HRESULT CXsqFile::WriteId3TagOn(CStorage* pStorage, const TagProperties* pTagProperties, unsigned long ulTagSize,
    unsigned long ulFileSize)
{
    ZEL_FUNCTION(L"CXsqFile::WriteId3Tag");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT& hr) {
        if (!pStorage) ZEL_FAIL(E_INVALIDARG, L"Invalid handle value was specified.");
        CStorage& storage = *pStorage;

        BYTE tag[2048] = {};
        memcpy(tag, kWrittenTagHeader, sizeof kWrittenTagHeader);
        unsigned long ulUsed = kTagHeaderSize;
        for (size_t slot = 0; slot < kTagTextCount; ++slot) {
            const TagText& text = pTagProperties->m_aTexts[slot];
            if (text.m_ulCharCode == kCharCodeNone)
                continue;
            unsigned long ulFrameLength = 0;
            hr = CreateId3Frame(SlotFrame(slot), tag + ulUsed, text.m_strText, text.m_ulCharCode, &ulFrameLength);
            if (FAILED(hr)) ZEL_THROW(hr, nullptr);
            ulUsed += ulFrameLength;
        }
        // A tag needs a frame: an empty title stands in when nothing is set.
        if (ulUsed == kTagHeaderSize) {
            unsigned long ulFrameLength = 0;
            hr = CreateId3Frame(SlotFrame(kPlaceholderSlot), tag + ulUsed, std::wstring(), kCharCodeAnsi, &ulFrameLength);
            if (FAILED(hr)) ZEL_THROW(hr, nullptr);
        }

        RefuseCarriedJournal(storage, tag, ulTagSize, ulFileSize);

        // The move comes first, so a failure in it leaves the old tag in place.
        // The journal behind the new end makes every step from the first
        // overwrite on recoverable; until then a failure cuts the file back.
        CWriteJournal journal(ulFileSize, ulTagSize, tag);
        // A failure past the commit leaves a write for the next open to finish.
        const win::COnFailure note([&] {
            if (journal.IsCommitted()) ZEL_WARN(L"The write was cut off; it is completed at the next read-write open. [%s]", m_strPath.c_str());
        });
        bool bJournaled = true;
        if (journal.HasSlots()) {
            hr = MoveDataBlockOn(&storage, ulTagSize, static_cast<unsigned long>(ulFileSize - ulTagSize),
                static_cast<LONGLONG>(kWrittenTagSize) - static_cast<LONGLONG>(ulTagSize), &journal);
            if (FAILED(hr)) ZEL_FAIL(hr, L"::MoveDataBlock() failed. [0x%08X]", hr);
        } else {
            bJournaled = BeginRecordOnly(storage, journal);
        }
        if (!storage.Write(0, tag, kWrittenTagSize)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile( ID3 TAG ) failed. [0x%08X]");
        if (bJournaled)
            FinishJournal(storage, journal);
        hr = S_OK;
    });
}

void CXsqFile::RefuseCarriedJournal(CStorage& storage, const BYTE* pTag, unsigned long ulTagSize, unsigned long ulFileSize)
{
    ZEL_FUNCTION(L"CXsqFile::WriteId3Tag");
    // A journal that was left alone (the file changed since) is data of the
    // file. Written, the file could end with it where its sizes point and
    // begin with the tag it holds: the next open would take it for its own
    // and cut the file.
    CWrittenFileSource written(storage, pTag, ulTagSize, ulFileSize);
    CWriteJournal carried;
    if (carried.Find(written) != CWriteJournal::kNone) ZEL_FAIL(E_FAIL, L"Written, the file would end with what reads as an interrupted write; it is left as it is. [%s]", m_strPath.c_str());
}

HRESULT CXsqFile::CreateId3Frame(const char* pszFrameId, BYTE* pbyFrame, const std::wstring& strText,
    unsigned long ulCharCode, unsigned long* pulFrameLength)
{
    ZEL_FUNCTION(L"CXsqFile::CreateId3Frame");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        const TextEncoding* pEncoding = nullptr;
        for (const TextEncoding& encoding : kTextEncodings) {
            if (encoding.ulCharCode == ulCharCode)
                pEncoding = &encoding;
        }
        if (!pEncoding) ZEL_THROW(E_INVALIDARG, L"Invalid character code was specified. [%d]", ulCharCode);

        memcpy(pbyFrame, pszFrameId, 4);
        pbyFrame[8] = 0;
        pbyFrame[9] = 0;
        pbyFrame[10] = pEncoding->byEncoding;
        // The body is the encoding byte, the text and its terminator.
        const unsigned long ulBodySize = 1 + pEncoding->encode(strText, pbyFrame + kFrameHeaderSize + 1);
        pbyFrame[4] = 0;
        pbyFrame[5] = 0;
        pbyFrame[6] = static_cast<BYTE>((ulBodySize / 128) & 0x7F);
        pbyFrame[7] = static_cast<BYTE>(ulBodySize & 0x7F);
        *pulFrameLength = kFrameHeaderSize + ulBodySize;
    });
}
