// The layout behind the tag: the audio header and the secure audio header,
// decoded from tables of their fields.
#include "XsqFile.h"
#include "XsqFileParts.h"
#include "ErrorRecord.h"
#include <cstddef>
#include <cstring>

using namespace XsqFileParts;

namespace {

// Reads the tag, the audio header and the secure audio header in file order, from either the file
// or its journal view. GetFileInfo drives the sequence: the tag reader reports where the tag ends,
// and the two fixed-size headers follow from there. Each header is read into a local buffer and
// then decoded by a loop over a constant table, so a plain field is added by adding a row. The
// words are big-endian in the file.
unsigned long CappedSize(ULONGLONG ullSize)
{
    return ullSize < kSizeCap ? static_cast<unsigned long>(ullSize) : static_cast<unsigned long>(kSizeCap);
}

// Bytes are widened before shifting, so the result does not depend on the machine's byte order: 01
// 00 5A 20 gives 0x01005A20.
unsigned long BigEndian32(const BYTE* p)
{
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
        (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// Audio header word 0: which fields exist depends on the codec id.
enum AudioLayout { kAnyCodec,
    kCodec1Only,
    kOtherCodecsOnly };
const unsigned long kCodecIdMask = 0xFF000000;
// Compared in place, without shifting the masked top byte down.
const unsigned long kCodecId1 = 0x01000000;

// One row per field of word 0: the member to fill, the bits to keep and the codecs it applies to.
struct AudioField {
    unsigned long AudioHeader::*pField;
    unsigned long ulMask;
    AudioLayout layout;
};

// Values are masked but not shifted. Word 0x01005A20 has codec id 0x01000000 and gives sampling
// frequency 0x5000, channel config 0xA00 and frame length index 0x20. The low nine bits appear
// twice because they go to a different member for other codecs.
const AudioField kAudioFields[] = {
    {&AudioHeader::m_ulFlag17, 0x20000, kOtherCodecsOnly},
    {&AudioHeader::m_ulFlag16, 0x10000, kOtherCodecsOnly},
    {&AudioHeader::m_ulSamplingFrequency, 0x7000, kAnyCodec},
    {&AudioHeader::m_ulFrameLength, 0x1FF, kOtherCodecsOnly},
    {&AudioHeader::m_ulChannelConfig, 0xE00, kCodec1Only},
    {&AudioHeader::m_ulFrameLengthIndex, 0x1FF, kCodec1Only},
};

// Secure audio header: two big-endian words and byte runs copied as stored.
struct SecureWord {
    size_t offset;
    unsigned long SecureAudioHeader::*pField;
};

const SecureWord kSecureWords[] = {
    {0, &SecureAudioHeader::m_ulWord0},
    {48, &SecureAudioHeader::m_ulWord48},
};

// The size must fit both the member at fieldOffset and the source buffer, since the memcpy that
// uses it checks neither.
struct SecureBytes {
    size_t offset;
    size_t size;
    size_t fieldOffset;
};

// The last run ends at byte 80, so the source must hold at least that many bytes. Bytes 4-7, 36-47
// and 52-63 are not decoded.
const SecureBytes kSecureBytes[] = {
    {8, 8, offsetof(SecureAudioHeader, m_abyBlock8)},
    {16, 8, offsetof(SecureAudioHeader, m_abyContentId1)},
    {24, 8, offsetof(SecureAudioHeader, m_abyContentId2)},
    {32, 4, offsetof(SecureAudioHeader, m_abyContentId3)},
    {64, 8, offsetof(SecureAudioHeader, m_abyBlock64)},
    {72, 8, offsetof(SecureAudioHeader, m_abyBlock72)},
};

} // namespace

HRESULT CXsqFile::GetFileInfo(TagProperties* pTagProperties, AudioHeader* pAudioHeader,
    SecureAudioHeader* pSecureAudioHeader)
{
    ZEL_FUNCTION(L"CXsqFile::GetFileInfo");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT& hr) {
        const wchar_t* pszPath = m_strPath.c_str();
        ULONGLONG ullFileSize = FullSizeOrRaise(zelFunction);
        // A write that could not be finished reads as it will be finished.
        CStorageSource fileSource(Storage());
        CByteSource& source = m_pView ? static_cast<CByteSource&>(*m_pView) : fileSource;
        if (m_pView)
            ullFileSize = m_pView->Size();

        unsigned long ulTagSize = 0;
        hr = ReadId3TagFrom(source, CappedSize(ullFileSize), pTagProperties, &ulTagSize);
        if (FAILED(hr)) ZEL_FAIL(hr, L"::ReadFringe( %s ) failed. [0x%08X]", pszPath, hr);
        if (!source.SeekTo(ulTagSize)) ZEL_FAIL_WIN32(E_UNEXPECTED, L"::SetFilePointer( %s, %d ) failed. [0x%08X]", pszPath, ulTagSize);

        BYTE audio[kAudioHeaderSize] = {};
        DWORD ulRead = 0;
        if (!source.Read(audio, sizeof audio, &ulRead)) ZEL_FAIL_WIN32(E_UNEXPECTED, L"::ReadFile( %s ) failed. [0x%08X]", pszPath);
        if (ulRead != sizeof audio) ZEL_FAIL(E_UNEXPECTED, L"Read size was unexpected. [%d]", ulRead);
        hr = ReadAudioHeader(audio, *pAudioHeader);
        if (FAILED(hr)) ZEL_FAIL(hr, L"ReadAudioHeader( %s ) failed. [0x%08X]", pszPath, hr);

        BYTE secure[kSecureAudioHeaderSize] = {};
        ulRead = 0;
        if (!source.Read(secure, sizeof secure, &ulRead)) ZEL_FAIL_WIN32(E_UNEXPECTED, L"::ReadFile( %s ) failed. [0x%08X]", pszPath);
        if (ulRead != sizeof secure) ZEL_FAIL(E_UNEXPECTED, L"Read size was unexpected. [%d]", ulRead);
        hr = ReadSecureAudioHeader(secure, *pSecureAudioHeader);
        if (FAILED(hr)) ZEL_FAIL(hr, L"ReadSecureAudioHeader( %s ) failed. [0x%08X]", pszPath, hr);
        hr = S_OK;
    });
}

// Needs eight readable bytes. Members belonging to the other layout are not written and keep the
// values they had.
HRESULT CXsqFile::ReadAudioHeader(const BYTE* pAudioHeader, AudioHeader& audioHeader)
{
    ZEL_FUNCTION(L"CXsqFile::ReadAudioHeader");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        if (!pAudioHeader) ZEL_FAIL(E_POINTER, L"pAudioHeader was NULL.");
        const unsigned long ulWord0 = BigEndian32(pAudioHeader);
        audioHeader.m_ulCodecId = ulWord0 & kCodecIdMask;
        // Any id other than 0x01000000, zero included, takes the second layout.
        const AudioLayout layout = audioHeader.m_ulCodecId == kCodecId1 ? kCodec1Only : kOtherCodecsOnly;
        for (const AudioField& field : kAudioFields) {
            if (field.layout == kAnyCodec || field.layout == layout)
                audioHeader.*field.pField = ulWord0 & field.ulMask;
        }
        audioHeader.m_ulFrameCount = BigEndian32(pAudioHeader + 4);
    });
}

HRESULT CXsqFile::ReadSecureAudioHeader(const BYTE* pSecureAudioHeader, SecureAudioHeader& secureAudioHeader)
{
    ZEL_FUNCTION(L"CXsqFile::ReadSecureAudioHeader");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        if (!pSecureAudioHeader) ZEL_FAIL(E_POINTER, L"pSecureAudioHeader was NULL.");
        for (const SecureWord& word : kSecureWords)
            secureAudioHeader.*word.pField = BigEndian32(pSecureAudioHeader + word.offset);
        for (const SecureBytes& bytes : kSecureBytes)
            memcpy(reinterpret_cast<BYTE*>(&secureAudioHeader) + bytes.fieldOffset, pSecureAudioHeader + bytes.offset,
                bytes.size);
    });
}
