/*
 * Reads the tag and the two header blocks at the front of a container file, and replaces the tag
 * with a newly built one of fixed size. Open takes the handle the other operations work on;
 * GetFileInfo then reads the parts in file order, through m_pView while a cut-off write is
 * pending. PutProperties measures the old tag, and WriteId3Tag builds the new one in memory, has
 * MoveDataBlock shift the data and only then overwrites the front. Tables tie encodings, frame ids
 * and header bits to members. Failures are thrown as long inside a method and come back as its
 * HRESULT.
 */
#include "XsqFile.h"
#include "ErrorRecord.h"
#include "FileIo.h"
#include "FileLengthRestorer.h"
#include "QxdLog.h"
#include "TraceScope.h"
#include <shlwapi.h>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#define ZEL_SOURCE_FILE L".\\XsqFile"
#define ZEL_LOG_SYSTEM() (GetCurrentQxdLog()->GetLogSystem())

namespace {

const wchar_t kSubject[] = L"CXsqFile";

// Sizes from here on are taken in full; the 32-bit views of a size stop here,
// because 0xFFFFFFFF is also what the 32-bit size call answers on failure.
const ULONGLONG kSizeCap = 0xFFFFFFFF;

// A failed Win32 call as shown in messages.
long Win32Result()
{
    // Has to run before another call changes the thread's last error. Error 5 becomes 0x80070005;
    // zero, and a negative value that already has HRESULT form, pass through unchanged.
    const long error = static_cast<long>(GetLastError());
    return error > 0 ? static_cast<long>(0x80070000UL | (static_cast<unsigned long>(error) & 0xFFFF)) : error;
}

// Saturates instead of truncating: 0x100000005 bytes become 0xFFFFFFFF, where a plain cast would
// give 5 and make a huge file look too small for its tag.
unsigned long CappedSize(ULONGLONG ullSize)
{
    return ullSize < kSizeCap ? static_cast<unsigned long>(ullSize) : static_cast<unsigned long>(kSizeCap);
}

unsigned long BigEndian32(const BYTE* p)
{
    // The casts come before the shifts because a BYTE promotes to int, and a first byte of 0x80 or
    // more would be shifted into the sign bit. Bytes 01 02 03 04 give 0x01020304.
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
        (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// Size fields carry 7 bits in their low byte; the byte above is taken whole
// and the two bytes before it are not examined.
unsigned long SevenBitSize(const BYTE* p)
{
    // The bytes 0x07 0x76 give 7 * 128 + 118 = 1014. The result can reach 32767, so callers check
    // it against their own limit before using it as a length.
    return p[0] * 128UL + (p[1] & 0x7F);
}

// Reading text: encoding byte of the frame -> character code and conversion.
std::wstring DecodeAnsi(const BYTE* pText, unsigned long ulLength)
{
    // One byte more than the longest body, and zero-filled, so the text is terminated even when
    // the frame carries no terminator. ulLength is not checked here: the caller keeps it within
    // kMaxFrameBodySize.
    char text[CXsqFile::kMaxFrameBodySize + 1] = {};
    memcpy(text, pText, ulLength);
    wchar_t wide[CXsqFile::kMaxFrameBodySize + 1] = {};
    // A length of -1 converts up to the first zero byte, so whatever follows an embedded zero is
    // dropped. The code page is the calling thread's: the same bytes can read differently under
    // another locale. A failed conversion yields an empty text, not an error.
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide, CXsqFile::kMaxFrameBodySize + 1) == 0)
        return std::wstring();
    return wide;
}

std::wstring DecodeUtf16(const BYTE* pText, unsigned long ulLength)
{
    // 63 units, or 126 bytes: exactly the longest body of 127 without its encoding byte. A larger
    // ulLength would overrun the array.
    const size_t kUnits = (CXsqFile::kMaxFrameBodySize - 1) / 2;
    wchar_t units[kUnits] = {};
    // The bytes are stored high byte first but land in little-endian units, hence the swap below:
    // 00 41 loads as 0x4100 and becomes 0x0041.
    memcpy(units, pText, ulLength);
    // An odd last byte stays unswapped: a unit of that byte's value.
    for (unsigned long i = 0; i < ulLength / 2; ++i)
        units[i] = static_cast<wchar_t>(((units[i] & 0xFF) << 8) | ((units[i] >> 8) & 0xFF));
    // The length is bounded because a text that fills all 63 units leaves no room for a
    // terminator. A shorter text ends at its first zero unit.
    return std::wstring(units, wcsnlen(units, kUnits));
}

// One row ties the encoding byte found in a frame to the character code kept in TagProperties and
// to the function that converts the text.
struct TextDecoding {
    BYTE byEncoding;
    unsigned long ulCharCode;
    std::wstring (*decode)(const BYTE* pText, unsigned long ulLength);
};

// An encoding byte without a row here makes the frame reader refuse the tag. ID3v2.4 also defines
// 1 and 3; neither is accepted.
const TextDecoding kTextDecodings[] = {
    {0, kCharCodeAnsi, DecodeAnsi},
    {2, kCharCodeUtf16, DecodeUtf16},
};

// Writing text: character code -> encoding byte and frame body.
// Each appends the text and its terminator and answers the bytes appended.
unsigned long EncodeAnsi(const std::wstring& strText, BYTE* pOut)
{
    // With the encoding byte in front and the terminator behind, 125 bytes of text make a body of
    // 127, the largest the reader takes back.
    const unsigned long kMaxBytes = 125;
    std::string ansi;
    const int nWide = static_cast<int>(strText.size());
    // An empty text skips the call, which fails for a length of zero. As the length is given
    // explicitly, the count returned includes no terminator; that is added below. If sizing fails,
    // the text is written as empty.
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
    // 62 units are 124 bytes; the encoding byte and the two-byte terminator bring the body to 127,
    // the reader's limit. Longer text is cut without an error.
    const size_t kMaxUnits = 62;
    const size_t nUnits = strText.size() > kMaxUnits ? kMaxUnits : strText.size();
    for (size_t i = 0; i < nUnits; ++i) {
        // High byte first, the order DecodeUtf16 expects, and without a byte order mark.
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

// Holds the same code and byte pairs as kTextDecodings, so that what is written can be read back.
// An encoding added to one table is needed in the other as well.
const TextEncoding kTextEncodings[] = {
    {kCharCodeAnsi, 0, EncodeAnsi},
    {kCharCodeUtf16, 2, EncodeUtf16},
};

// Frames the reader accepts. The kept ones come first, in the order the
// writer puts them into a new tag; the others are read and dropped.
struct FrameField {
    const char* pszId;
    // Null together with pCharCode for a frame that is checked like the others but whose text is
    // not kept.
    std::wstring TagProperties::*pText;
    unsigned long TagProperties::*pCharCode;
};

const FrameField kFrameFields[] = {
    {"TIT2", &TagProperties::m_strTitle, &TagProperties::m_ulTitleCharCode},
    {"TPE1", &TagProperties::m_strArtist, &TagProperties::m_ulArtistCharCode},
    {"TALB", &TagProperties::m_strAlbum, &TagProperties::m_ulAlbumCharCode},
    {"TSRC", nullptr, nullptr},
    {"TRCK", nullptr, nullptr},
};
// Counts the leading rows that have members. WriteId3Tag uses pText and pCharCode of these rows
// without a null check, so a row without members must stay behind them.
const size_t kWrittenFrameCount = 3;

// Header of every tag written: "ID3", version 4.0, no flags, size 1014.
const BYTE kWrittenTagHeader[CXsqFile::kTagHeaderSize] = {'I', 'D', '3', 4, 0, 0, 0x00, 0x00, 0x07, 0x76};

// Audio header word 0: which fields exist depends on the codec id.
enum AudioLayout { kAnyCodec, kCodec1Only, kOtherCodecsOnly };
// The codec id is the top byte, left in place: it is compared as 0x01000000, not as 1.
const unsigned long kCodecIdMask = 0xFF000000;
const unsigned long kCodecId1 = 0x01000000;

struct AudioField {
    unsigned long AudioHeader::*pField;
    unsigned long ulMask;
    AudioLayout layout;
};

// Values are masked but not shifted down, so each keeps its position within the word. The mask
// 0x1FF appears twice because the same bits go to a different member depending on the codec.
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

// offset counts from the start of the stored block, fieldOffset from the start of
// SecureAudioHeader. The copy is bounded by size alone, so size must not exceed the member it
// fills.
struct SecureBytes {
    size_t offset;
    size_t size;
    size_t fieldOffset;
};

// Together with kSecureWords this leaves bytes 4 to 7, 36 to 47 and 52 to 63 of the block
// uncopied. The last row ends at byte 80, the full kSecureAudioHeaderSize.
const SecureBytes kSecureBytes[] = {
    {8, 8, offsetof(SecureAudioHeader, m_abyBlock8)},
    {16, 8, offsetof(SecureAudioHeader, m_abyContentId1)},
    {24, 8, offsetof(SecureAudioHeader, m_abyContentId2)},
    {32, 4, offsetof(SecureAudioHeader, m_abyContentId3)},
    {64, 8, offsetof(SecureAudioHeader, m_abyBlock64)},
    {72, 8, offsetof(SecureAudioHeader, m_abyBlock72)},
};

} // namespace

CXsqFile::CXsqFile()
{
    ZEL_FUNCTION(L"CXsqFile::CXsqFile");
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, nullptr);
}

CXsqFile::~CXsqFile()
{
    ZEL_FUNCTION(L"CXsqFile::~CXsqFile");
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, nullptr);
    Close();
}

// Opens an existing file and then deals with a write that was cut off earlier. If that second step
// fails, the file is closed again, so a failed call does not leave a newly opened file behind.
HRESULT CXsqFile::Open(const std::wstring& strPath, bool bReadOnly, PendingWrite pending)
{
    ZEL_FUNCTION(L"CXsqFile::Open");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    bool bOpened = false;
    try {
        // One object holds one file at a time; a second Open fails and leaves the first file open.
        if (m_hFile.IsValid()) ZEL_FAIL(E_UNEXPECTED, L"File has already opened.");
        if (!PathFileExistsW(strPath.c_str())) ZEL_FAIL(E_INVALIDARG, L"File was not found. [%s]", strPath.c_str());
        const DWORD dwAccess = bReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        // Sharing for reading lets others read along but keeps them from opening the file for
        // writing. The call also fails while somebody else has it open for writing.
        m_hFile.Reset(CreateFileW(strPath.c_str(), dwAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_hFile.IsValid()) ZEL_FAIL(E_UNEXPECTED, L"::CreateFile( %s ) failed. [0x%08X]", strPath.c_str(), Win32Result());
        m_strPath = strPath;
        // Tells the handler that this call opened the file. Without the flag, the failure for a
        // file that was already open would close that earlier file.
        bOpened = true;
        ResolvePendingWrite(bReadOnly, pending);
    } catch (long e) {
        hr = e;
        if (bOpened)
            Close();
    }
    return hr;
}

HRESULT CXsqFile::Close()
{
    ZEL_FUNCTION(L"CXsqFile::Close");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    // Without a view IsReadThrough answers false again, and a later Open does not start with the
    // state of the previous file.
    m_pView.reset();
    m_hFile.Reset();
    m_strPath.clear();
    return hr;
}

HRESULT CXsqFile::GetFileSize(unsigned long* pulFileSize)
{
    ZEL_FUNCTION(L"CXsqFile::GetFileSize");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        ULONGLONG ullSize = kSizeCap;
        *pulFileSize = static_cast<unsigned long>(kSizeCap);
        // The handle is asked first even when a view exists, so a failing query is still reported;
        // after that the view's size, that of the finished file, takes precedence.
        if (!QueryFileSize(m_hFile.Get(), &ullSize)) ZEL_FAIL(E_UNEXPECTED, L"::GetFileSize( %s ) failed. [0x%08X]", m_strPath.c_str(), Win32Result());
        if (m_pView)
            ullSize = m_pView->Size();
        // A size the 32-bit value cannot hold is not obtainable for callers.
        if (ullSize >= kSizeCap) ZEL_FAIL(E_UNEXPECTED, L"::GetFileSize( %s ) failed. [0x%08X]", m_strPath.c_str(), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
        *pulFileSize = static_cast<unsigned long>(ullSize);
    } catch (long e) {
        hr = e;
    }
    return hr;
}

// Fills the three structures in file order: tag, audio header, secure audio header. With a tag of
// 1024 bytes the headers lie at 1024 and 1040. When a later part fails, the structures read before
// it keep their new values, so the result must be checked before they are used.
HRESULT CXsqFile::GetFileInfo(TagProperties* pTagProperties, AudioHeader* pAudioHeader,
    SecureAudioHeader* pSecureAudioHeader)
{
    ZEL_FUNCTION(L"CXsqFile::GetFileInfo");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        const HANDLE hFile = m_hFile.Get();
        const wchar_t* pszPath = m_strPath.c_str();
        ULONGLONG ullFileSize = 0;
        if (!QueryFileSize(hFile, &ullFileSize)) ZEL_FAIL(E_UNEXPECTED, L"::GetFileSize( %s ) failed. [0x%08X]", pszPath, Win32Result());
        // A write that could not be finished reads as it will be finished.
        CFileSource fileSource(hFile);
        // Both sources are read through the same interface, so the code below need not know
        // whether the bytes come straight from the file or through the journal.
        CByteSource& source = m_pView ? static_cast<CByteSource&>(*m_pView) : fileSource;
        if (m_pView)
            ullFileSize = m_pView->Size();

        unsigned long ulTagSize = 0;
        // The capped size is enough here, since the reader only checks that the file is not
        // shorter than its tag. A tag that ends in padding returns S_FALSE, which FAILED lets
        // through.
        hr = ReadId3TagFrom(source, CappedSize(ullFileSize), pTagProperties, &ulTagSize);
        if (FAILED(hr)) ZEL_FAIL(hr, L"::ReadFringe( %s ) failed. [0x%08X]", pszPath, hr);
        // The reader may have stopped early at padding or run past the tag's end, so the position
        // of the headers comes from the tag size and not from where reading stopped.
        if (!source.SeekTo(ulTagSize)) ZEL_FAIL(E_UNEXPECTED, L"::SetFilePointer( %s, %d ) failed. [0x%08X]", pszPath, ulTagSize, Win32Result());

        BYTE audio[kAudioHeaderSize] = {};
        DWORD ulRead = 0;
        if (!source.Read(audio, sizeof audio, &ulRead)) ZEL_FAIL(E_UNEXPECTED, L"::ReadFile( %s ) failed. [0x%08X]", pszPath, Win32Result());
        // ReadFile succeeds at the end of a file and just delivers fewer bytes, so a file that
        // ends inside the header shows up only in this count.
        if (ulRead != sizeof audio) ZEL_FAIL(E_UNEXPECTED, L"Read size was unexpected. [%d]", ulRead);
        hr = ReadAudioHeader(audio, *pAudioHeader);
        if (FAILED(hr)) ZEL_FAIL(hr, L"ReadAudioHeader( %s ) failed. [0x%08X]", pszPath, hr);

        BYTE secure[kSecureAudioHeaderSize] = {};
        ulRead = 0;
        if (!source.Read(secure, sizeof secure, &ulRead)) ZEL_FAIL(E_UNEXPECTED, L"::ReadFile( %s ) failed. [0x%08X]", pszPath, Win32Result());
        if (ulRead != sizeof secure) ZEL_FAIL(E_UNEXPECTED, L"Read size was unexpected. [%d]", ulRead);
        hr = ReadSecureAudioHeader(secure, *pSecureAudioHeader);
        if (FAILED(hr)) ZEL_FAIL(hr, L"ReadSecureAudioHeader( %s ) failed. [0x%08X]", pszPath, hr);
        hr = S_OK;
    } catch (long e) {
        hr = e;
    }
    return hr;
}

// Decodes the first 8 of the 16 header bytes. Members that belong to the other codec layout are
// not touched and keep what the caller had in them.
HRESULT CXsqFile::ReadAudioHeader(const BYTE* pAudioHeader, AudioHeader& audioHeader)
{
    ZEL_FUNCTION(L"CXsqFile::ReadAudioHeader");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        if (!pAudioHeader) ZEL_FAIL(E_POINTER, L"pAudioHeader was NULL.");
        const unsigned long ulWord0 = BigEndian32(pAudioHeader);
        audioHeader.m_ulCodecId = ulWord0 & kCodecIdMask;
        // The word 0x01001A10 selects kCodec1Only and yields a sampling frequency of 0x1000, a
        // channel config of 0xA00 and a frame length index of 0x10.
        const AudioLayout layout = audioHeader.m_ulCodecId == kCodecId1 ? kCodec1Only : kOtherCodecsOnly;
        for (const AudioField& field : kAudioFields) {
            if (field.layout == kAnyCodec || field.layout == layout)
                audioHeader.*field.pField = ulWord0 & field.ulMask;
        }
        audioHeader.m_ulFrameCount = BigEndian32(pAudioHeader + 4);
    } catch (long e) {
        hr = e;
    }
    return hr;
}

// Expects a buffer of kSecureAudioHeaderSize bytes; the pointer is checked for null, but the
// length cannot be.
HRESULT CXsqFile::ReadSecureAudioHeader(const BYTE* pSecureAudioHeader, SecureAudioHeader& secureAudioHeader)
{
    ZEL_FUNCTION(L"CXsqFile::ReadSecureAudioHeader");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        if (!pSecureAudioHeader) ZEL_FAIL(E_POINTER, L"pSecureAudioHeader was NULL.");
        for (const SecureWord& word : kSecureWords)
            secureAudioHeader.*word.pField = BigEndian32(pSecureAudioHeader + word.offset);
        for (const SecureBytes& bytes : kSecureBytes)
            memcpy(reinterpret_cast<BYTE*>(&secureAudioHeader) + bytes.fieldOffset, pSecureAudioHeader + bytes.offset,
                bytes.size);
    } catch (long e) {
        hr = e;
    }
    return hr;
}

HRESULT CXsqFile::ReadId3Tag(HANDLE hFile, unsigned long ulFileSize, TagProperties* pTagProperties,
    unsigned long* pulTagSize)
{
    CFileSource source(hFile);
    return ReadId3TagFrom(source, ulFileSize, pTagProperties, pulTagSize);
}

// Checks the tag header, reports the tag's full size and then reads frames until the body is used
// up, padding is met or a frame fails. Frames read before a failure have already been stored in
// pTagProperties.
HRESULT CXsqFile::ReadId3TagFrom(CByteSource& source, unsigned long ulFileSize, TagProperties* pTagProperties,
    unsigned long* pulTagSize)
{
    ZEL_FUNCTION(L"CXsqFile::ReadId3Tag");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        if (ulFileSize < kTagHeaderSize) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"XSQ file size was too small.[%d]", ulFileSize);
        if (!source.SeekTo(0)) ZEL_FAIL(E_UNEXPECTED, L"::SetFilePointer( 0 ) failed. [0x%08X]", Win32Result());

        BYTE header[kTagHeaderSize] = {};
        DWORD ulRead = 0;
        if (!source.Read(header, sizeof header, &ulRead)) ZEL_FAIL(E_FAIL, L"::ReadFile( ID3 HEADER ) failed. [0x%08X]", Win32Result());
        if (ulRead != sizeof header) ZEL_FAIL(E_FAIL, L"Read size was unexpected. [%d]", ulRead);

        // The three id bytes have no terminator in the file; this copy adds one for the message.
        const char szId[4] = {static_cast<char>(header[0]), static_cast<char>(header[1]), static_cast<char>(header[2]), 0};
        if (memcmp(header, "ID3", 3) != 0) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"ID3 Tag ID was not found. [%hs]", szId);
        // Major version and revision as one number: 4 and 0 give 0x0400, the one version accepted.
        const unsigned long ulVersion = header[3] * 256UL + header[4];
        if (ulVersion != 0x0400) ZEL_FAIL(XSQ_E_UNSUPPORTED_VERSION, L"Unsported ID3 Tag Version was found. [%d]", ulVersion);
        if (header[5] != 0) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"Invalid ID3 flag was found. [%d]", header[5]);
        // Passes the last two of the four size bytes, which sit at offsets 6 to 9 of the header.
        const unsigned long ulBodySize = SevenBitSize(header + 8);
        if (ulBodySize > kMaxTagBodySize) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"ID3 Tag Size was invalid. [%d]", ulBodySize);
        // The sum cannot overflow, because the body was limited to 1014 bytes just before. A tag
        // that fills the whole file passes here; missing headers are noticed by the code that
        // reads them.
        if (ulFileSize < ulBodySize + kTagHeaderSize) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"ID3 Tag Size was too large. [%d]", ulBodySize);
        // Set before any frame is read: the writer relies on it.
        *pulTagSize = ulBodySize + kTagHeaderSize;

        // A frame may run past the tag's end; it is read whole and ends the loop.
        for (unsigned long ulPosition = 0; ulPosition < ulBodySize;) {
            unsigned long ulFrameSize = 0;
            // Each call leaves the source behind the frame it read, so the next call finds the
            // next frame without a seek. ulPosition only counts how much of the body is used up.
            hr = ReadId3FrameDescriptorFrom(source, pTagProperties, &ulFrameSize);
            if (FAILED(hr)) ZEL_FAIL(hr, L"ReadFrameDescriptor() failed. [0x%08X]", hr);
            if (ulFrameSize == 0)
                break;
            ulPosition += ulFrameSize;
        }
    } catch (long e) {
        hr = e;
    }
    return hr;
}

HRESULT CXsqFile::ReadId3FrameDescriptor(HANDLE hFile, TagProperties* pTagProperties, unsigned long* pulFrameSize)
{
    CFileSource source(hFile);
    return ReadId3FrameDescriptorFrom(source, pTagProperties, pulFrameSize);
}

// Reads one frame at the source's current position. The frame size is reported before the flags
// and the body are checked, and an unknown id returns S_FALSE with that size set, so the tag
// reader can step over the frame.
HRESULT CXsqFile::ReadId3FrameDescriptorFrom(CByteSource& source, TagProperties* pTagProperties,
    unsigned long* pulFrameSize)
{
    ZEL_FUNCTION(L"CXsqFile::ReadId3FrameDescriptor");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        BYTE header[kFrameHeaderSize] = {};
        DWORD ulRead = 0;
        if (!source.Read(header, sizeof header, &ulRead)) ZEL_FAIL(E_FAIL, L"::ReadFile( ID3 FRAME HEADER ) failed. [0x%08X]", Win32Result());
        if (ulRead != sizeof header) ZEL_FAIL(E_FAIL, L"Read size was unexpected. [%d]", ulRead);
        // Padding: nothing more is read and nothing is stored.
        if (header[0] == 0) {
            *pulFrameSize = 0;
            // Leaves through the handler with a success code; the frame size of 0 is what ends the
            // caller's loop.
            ZEL_THROW(S_FALSE, nullptr);
        }

        char szId[5] = {};
        wchar_t wszId[5] = {};
        // Stops at a zero byte, so an id of fewer than four characters stays a shorter string and
        // matches no table row. The arrays are zero-filled with one extra element, which
        // terminates a full id.
        for (int i = 0; i < 4 && header[i]; ++i) {
            szId[i] = static_cast<char>(header[i]);
            wszId[i] = header[i];
        }
        const unsigned long ulBodySize = SevenBitSize(header + 6);
        // Keeps the read below within body. As 127 fits into the low seven bits, any nonzero value
        // in the size byte above them is refused here.
        if (ulBodySize > kMaxFrameBodySize) ZEL_FAIL(E_FAIL, L"ID3 Frame Size was too large. [%d]", ulBodySize);
        *pulFrameSize = ulBodySize + kFrameHeaderSize;
        const unsigned long ulFlags = header[8] * 256UL + header[9];
        if (ulFlags != 0) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"Invalid flags was found. [%d]", ulFlags);

        BYTE body[kMaxFrameBodySize] = {};
        // The whole body is read even if its text is dropped later, which puts the source at the
        // start of the next frame.
        if (!source.Read(body, ulBodySize, &ulRead)) ZEL_FAIL(E_FAIL, L"::ReadFile( ID3 FRAME ) failed. [0x%08X]", Win32Result());
        if (ulRead != ulBodySize) ZEL_FAIL(E_FAIL, L"ulReadSize[%d] != ulId3FrameDescSize[%d]", ulRead, ulBodySize);
        // Unsigned on purpose: an empty body wraps and is refused as -1.
        const unsigned long ulTextSize = ulBodySize - 1;
        if (ulTextSize > kMaxFrameBodySize) ZEL_FAIL(E_FAIL, L"Frame data size (%d) was too large.", static_cast<long>(ulTextSize));

        const TextDecoding* pDecoding = nullptr;
        for (const TextDecoding& decoding : kTextDecodings) {
            if (decoding.byEncoding == body[0])
                pDecoding = &decoding;
        }
        // The encoding is checked before the id, so this failure also applies to frames whose text
        // would not be kept.
        if (!pDecoding) ZEL_THROW(XSQ_E_INVALID_FORMAT, L"Illegal character code was specified. [%d]", body[0]);
        const std::wstring strText = pDecoding->decode(body + 1, ulTextSize);

        const FrameField* pField = nullptr;
        for (const FrameField& field : kFrameFields) {
            if (strcmp(field.pszId, szId) == 0)
                pField = &field;
        }
        // S_FALSE is no failure, so the tag reader carries on with the next frame.
        if (!pField) ZEL_THROW(S_FALSE, L"Unknown ID3 Frame ID was specified. [%s]", wszId);
        if (pField->pText) {
            // If an id occurs more than once, the last frame wins. Text and character code are
            // replaced together, so the code describes the text beside it.
            pTagProperties->*pField->pText = strText;
            pTagProperties->*pField->pCharCode = pDecoding->ulCharCode;
        }
    } catch (long e) {
        hr = e;
    }
    return hr;
}

// Replaces the tag of the open file. The old tag has to be readable first: its size tells where
// the data starts, and a tag the reader refuses stops the write before anything is changed.
HRESULT CXsqFile::PutProperties(const TagProperties* pTagProperties)
{
    ZEL_FUNCTION(L"CXsqFile::PutProperties");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        const HANDLE hFile = m_hFile.Get();
        const wchar_t* pszPath = m_strPath.c_str();
        ULONGLONG ullFileSize = 0;
        if (!QueryFileSize(hFile, &ullFileSize)) ZEL_FAIL(E_UNEXPECTED, L"::GetFileSize( %s ) failed. [0x%08X]", pszPath, Win32Result());
        // The writer counts in 32 bits: a larger file would be moved in part.
        if (ullFileSize >= kSizeCap) ZEL_FAIL(E_UNEXPECTED, L"File is too large to rewrite its tag. [%s] [%I64u]", pszPath, ullFileSize);
        // Its bytes are not yet where a write would move them from.
        if (m_pView) ZEL_FAIL(E_UNEXPECTED, L"An interrupted write of this file is pending; it cannot be written. [%s]", pszPath);

        // Receives the old tag's properties and is thrown away. Old frames are not merged, so the
        // caller must supply every property that is to survive.
        TagProperties scratch;
        unsigned long ulTagSize = 0;
        hr = ReadId3Tag(hFile, static_cast<unsigned long>(ullFileSize), &scratch, &ulTagSize);
        if (FAILED(hr)) ZEL_FAIL(hr, L"::ReadFringe( %s ) failed. [0x%08X]", pszPath, hr);
        hr = WriteId3Tag(hFile, pTagProperties, ulTagSize, static_cast<unsigned long>(ullFileSize));
        if (FAILED(hr)) ZEL_FAIL(hr, L"WriteId3Tag( %s ) failed. [0x%08X]", pszPath, hr);
    } catch (long e) {
        hr = e;
    }
    return hr;
}

// ulTagSize is the full size of the old tag, header included, and ulFileSize that of the whole
// file; the data to keep is what lies between them.
HRESULT CXsqFile::WriteId3Tag(HANDLE hFile, const TagProperties* pTagProperties, unsigned long ulTagSize,
    unsigned long ulFileSize)
{
    ZEL_FUNCTION(L"CXsqFile::WriteId3Tag");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        if (hFile == INVALID_HANDLE_VALUE) ZEL_FAIL(E_INVALIDARG, L"Invalid handle value was specified.");

        // Three frames of at most 137 bytes and the header need 421 bytes. The zeros behind them
        // serve as padding, whose first byte ends the reader's loop, and kWrittenTagSize bytes of
        // the buffer go to the file.
        BYTE tag[2048] = {};
        memcpy(tag, kWrittenTagHeader, sizeof kWrittenTagHeader);
        unsigned long ulUsed = kTagHeaderSize;
        for (size_t i = 0; i < kWrittenFrameCount; ++i) {
            const FrameField& field = kFrameFields[i];
            const unsigned long ulCharCode = pTagProperties->*field.pCharCode;
            // A property without a character code gets no frame at all, which differs from an
            // empty text that has one: that is written as an empty frame.
            if (ulCharCode == kCharCodeNone)
                continue;
            unsigned long ulFrameLength = 0;
            hr = CreateId3Frame(field.pszId, tag + ulUsed, pTagProperties->*field.pText, ulCharCode, &ulFrameLength);
            if (FAILED(hr)) ZEL_THROW(hr, nullptr);
            ulUsed += ulFrameLength;
        }
        // A tag needs a frame: an empty title stands in when nothing is set.
        if (ulUsed == kTagHeaderSize) {
            unsigned long ulFrameLength = 0;
            // Takes 12 bytes: the frame header, the encoding byte and a terminator. ulUsed need
            // not grow any more, as no frame follows.
            hr = CreateId3Frame(kFrameFields[0].pszId, tag + ulUsed, std::wstring(), kCharCodeAnsi, &ulFrameLength);
            if (FAILED(hr)) ZEL_THROW(hr, nullptr);
        }

        // The move comes first, so a failure in it leaves the old tag in place.
        // The journal behind the new end makes every step from the first
        // overwrite on recoverable; until then a failure cuts the file back.
        CWriteJournal journal(ulFileSize, ulTagSize, tag);
        // Stays true when data is moved, since MoveDataBlock then takes care of beginning the
        // journal.
        bool bJournaled = true;
        try {
            if (journal.HasSlots()) {
                // Both sizes are widened to signed 64 bits before the subtraction, because the
                // distance is signed and an unsigned difference could wrap. With the 1024 bytes
                // the written header describes, an old tag of 300 bytes gives a distance of 724.
                hr = MoveDataBlock(hFile, ulTagSize, static_cast<unsigned long>(ulFileSize - ulTagSize),
                    static_cast<LONGLONG>(kWrittenTagSize) - static_cast<LONGLONG>(ulTagSize), &journal);
                if (FAILED(hr)) ZEL_FAIL(hr, L"::MoveDataBlock() failed. [0x%08X]", hr);
            } else {
                // False means the tag is written without a journal; there is then nothing for
                // FinishJournal to cut off, so it is skipped.
                bJournaled = BeginRecordOnly(hFile, journal);
            }
            // The move and the journal leave the file pointer elsewhere. Writing the tag must wait
            // for the move, because a longer tag covers the first bytes of the old data.
            if (::SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) ZEL_FAIL(E_UNEXPECTED, L"::SetFilePointer( 0 ) failed. [0x%08X]", Win32Result());
            if (!WriteAll(hFile, tag, kWrittenTagSize)) ZEL_FAIL(E_FAIL, L"::WriteFile( ID3 TAG ) failed. [0x%08X]", Win32Result());
            if (bJournaled)
                FinishJournal(hFile, journal);
        } catch (long) {
            // Once the journal is committed the file may be partly overwritten, and the user has
            // to know that it is finished later. The exception then goes on to the outer handler,
            // which turns it into the result.
            if (journal.IsCommitted()) ZEL_WARN(L"The write was cut off; it is completed at the next read-write open. [%s]", m_strPath.c_str());
            throw;
        }
        hr = S_OK;
    } catch (long e) {
        hr = e;
    }
    return hr;
}

// Builds one frame at pbyFrame, which must have room for kMaxFrameLength bytes, as no size is
// passed in. The text is encoded before the size bytes are filled in, because its length is known
// only then. An ANSI text of two characters in one byte each gives a body of 4 and a frame of 14
// bytes.
HRESULT CXsqFile::CreateId3Frame(const char* pszFrameId, BYTE* pbyFrame, const std::wstring& strText,
    unsigned long ulCharCode, unsigned long* pulFrameLength)
{
    ZEL_FUNCTION(L"CXsqFile::CreateId3Frame");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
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
        // The inverse of SevenBitSize: a body of 127 is stored as 0 and 0x7F.
        pbyFrame[6] = static_cast<BYTE>((ulBodySize / 128) & 0x7F);
        pbyFrame[7] = static_cast<BYTE>(ulBodySize & 0x7F);
        *pulFrameLength = kFrameHeaderSize + ulBodySize;
    } catch (long e) {
        hr = e;
    }
    return hr;
}

// Copies the block chunk by chunk through one buffer. Both the order of the chunks and the order
// of steps within a chunk matter: read, keep in the slot, commit, then overwrite. A caller that
// passes a journal it found on the file continues the move instead of starting over.
HRESULT CXsqFile::MoveDataBlock(HANDLE hFile, ULONGLONG ullSource, ULONGLONG ullLength, LONGLONG llDistance,
    CWriteJournal* pJournal)
{
    ZEL_FUNCTION(L"CXsqFile::MoveDataBlock");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    try {
        if (hFile == INVALID_HANDLE_VALUE) ZEL_FAIL(E_INVALIDARG, L"Invalid handle value was specified.");
        // Nothing has to move, so a journal that was passed in is not begun on this path either.
        if (llDistance == 0 || ullLength == 0)
            return hr;
        // The handler below catches long only. Without nothrow, a failed allocation would leave
        // the method as std::bad_alloc instead of E_OUTOFMEMORY.
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kMoveChunkSize]);
        if (!buffer) ZEL_FAIL(E_OUTOFMEMORY, L"Memory could not be allocated. [%d]", kMoveChunkSize);
        const bool bTowardsEnd = llDistance > 0;

        // Growing: claim the new length first by writing past the end, so that
        // a full disk fails before any existing byte has been overwritten and
        // the file can be put back as it was. A block that does not lie inside
        // the file is left to fail at its first read, before any write.
        ULONGLONG ullOldSize = 0;
        if (bTowardsEnd && !QueryFileSize(hFile, &ullOldSize)) ZEL_FAIL(E_FAIL, L"::GetFileSizeEx() failed. [0x%08X]", Win32Result());
        // A negative distance turns into a huge unsigned value, and the sum wraps back to the
        // right one: an end of 1000 moved by -24 gives 976.
        const ULONGLONG ullNewEnd = ullSource + ullLength + static_cast<ULONGLONG>(llDistance);
        CFileLengthRestorer restorer(hFile, ullOldSize);
        // A journal already written belongs to a move being continued, and must not be begun again
        // over its record and slots.
        if (pJournal && !pJournal->IsWritten()) {
            // The journal claims the new length and its own room behind it.
            restorer.Arm();
            if (!pJournal->Begin(hFile, buffer.get(), kMoveChunkSize)) ZEL_FAIL(E_FAIL, L"::WriteFile() failed. [0x%08X]", Win32Result());
            // Forces the journal to disk before the first chunk is overwritten; otherwise a crash
            // could leave changed data without a record to recover from.
            if (!FlushFileBuffers(hFile)) ZEL_FAIL(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]", Win32Result());
        } else if (!pJournal && bTowardsEnd && ullSource + ullLength <= ullOldSize && ullNewEnd > ullOldSize) {
            // Armed before the first byte is appended, so that a disk that fills up halfway also
            // ends with the old length restored.
            restorer.Arm();
            memset(buffer.get(), 0, kMoveChunkSize);
            if (!SeekTo(hFile, ullOldSize)) ZEL_FAIL(E_FAIL, L"::SetFilePointerEx() failed. [0x%08X]", Win32Result());
            for (ULONGLONG ullAt = ullOldSize; ullAt < ullNewEnd;) {
                const DWORD ulChunk = static_cast<DWORD>(ullNewEnd - ullAt < kMoveChunkSize ? ullNewEnd - ullAt : kMoveChunkSize);
                if (!WriteAll(hFile, buffer.get(), ulChunk)) ZEL_FAIL(E_FAIL, L"::WriteFile() failed. [0x%08X]", Win32Result());
                ullAt += ulChunk;
            }
        }

        // Copying from the far end first keeps an overlapping move correct. A
        // journal that was found on the file says where the move goes on.
        const ULONGLONG ullFirst = pJournal ? pJournal->FirstChunkToMove() * kMoveChunkSize : 0;
        // ullDone is the distance covered from the starting end, in whole chunks except for the
        // last. Divided by kMoveChunkSize it gives the slot number, so the same chunk size must be
        // used when a move is continued.
        for (ULONGLONG ullDone = ullFirst; ullDone < ullLength;) {
            const DWORD ulChunk = static_cast<DWORD>(ullLength - ullDone < kMoveChunkSize ? ullLength - ullDone : kMoveChunkSize);
            // With a source of 300, a length of 1000 and chunks of 400, a move towards the end
            // reads at 900, 500 and 300, the last one only 200 bytes. Reading forwards instead
            // would overwrite source bytes not yet copied.
            const ULONGLONG ullFrom = bTowardsEnd ? ullSource + ullLength - ullDone - ulChunk : ullSource + ullDone;
            DWORD ulRead = 0;
            if (!SeekTo(hFile, ullFrom)) ZEL_FAIL(E_FAIL, L"::SetFilePointerEx() failed. [0x%08X]", Win32Result());
            if (!::ReadFile(hFile, buffer.get(), ulChunk, &ulRead, nullptr)) ZEL_FAIL(E_FAIL, L"::ReadFile() failed. [0x%08X]", Win32Result());
            if (ulRead != ulChunk) ZEL_FAIL(E_FAIL, L"Read size was unexpected. [%d]", ulRead);
            // The destination overlaps the chunk's own source: keep it first.
            if (pJournal && !pJournal->WriteSlot(hFile, ullDone / kMoveChunkSize, buffer.get())) ZEL_FAIL(E_FAIL, L"::WriteFile() failed. [0x%08X]", Win32Result());
            // The seek comes after the slot is written, because reading and writing the slot both
            // move the file pointer.
            if (!SeekTo(hFile, ullFrom + static_cast<ULONGLONG>(llDistance))) ZEL_FAIL(E_FAIL, L"::SetFilePointerEx() failed. [0x%08X]", Win32Result());
            // From the first write on, bytes of the file get overwritten.
            restorer.Disarm();
            // Committed before the write, not after it: a write that fails halfway has already
            // changed the file, and WriteId3Tag must then see the journal as committed.
            if (pJournal)
                pJournal->Commit();
            if (!WriteAll(hFile, buffer.get(), ulChunk)) ZEL_FAIL(E_FAIL, L"::WriteFile() failed. [0x%08X]", Win32Result());
            ullDone += ulChunk;
        }
    } catch (long e) {
        hr = e;
    }
    return hr;
}
