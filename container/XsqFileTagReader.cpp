// The ID3v2.4 tag as read: its header, then frame by frame, each text decoded
// by the encoding byte of its frame.
#include "XsqFile.h"
#include "XsqFileParts.h"
#include "ErrorRecord.h"
#include <cstring>
#include <cwchar>

using namespace XsqFileParts;

namespace {

// Size fields carry 7 bits in their low byte; the byte above is taken whole
// and the two bytes before it are not examined.
unsigned long SevenBitSize(const BYTE* p)
{
    // The caller passes the third byte of a four-byte size field. Bytes 02 05 give 2 * 128 + 5 =
    // 261, and the largest possible result is 255 * 128 + 127 = 32767.
    return p[0] * 128UL + (p[1] & 0x7F);
}

// Reading text: encoding byte of the frame -> character code and conversion.
std::wstring DecodeAnsi(const BYTE* pText, unsigned long ulLength)
{
    // The extra zeroed byte guarantees a terminator even for the longest text; the conversion
    // below, given length -1, relies on finding one.
    char text[CXsqFile::kMaxFrameBodySize + 1] = {};
    memcpy(text, pText, ulLength);
    wchar_t wide[CXsqFile::kMaxFrameBodySize + 1] = {};
    // Text is converted with the calling thread's ANSI code page, so the same file can read
    // differently under another locale. It ends at the first zero byte, and a failed conversion
    // yields empty text, not an error.
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide, CXsqFile::kMaxFrameBodySize + 1) == 0)
        return std::wstring();
    return wide;
}

// The stored units are big-endian. Bytes 30 42 load as 0x4230 on Windows and are swapped to
// 0x3042.
std::wstring DecodeUtf16(const BYTE* pText, unsigned long ulLength)
{
    const size_t kUnits = (CXsqFile::kMaxFrameBodySize - 1) / 2;
    wchar_t units[kUnits] = {};
    memcpy(units, pText, ulLength);
    // An odd last byte stays unswapped: a unit of that byte's value.
    for (unsigned long i = 0; i < ulLength / 2; ++i)
        units[i] = static_cast<wchar_t>(((units[i] & 0xFF) << 8) | ((units[i] >> 8) & 0xFF));
    // The bounded length stops at the first zero unit, or at the array's end when the text fills
    // it and leaves no terminator.
    return std::wstring(units, wcsnlen(units, kUnits));
}

struct TextDecoding {
    BYTE byEncoding;
    unsigned long ulCharCode;
    std::wstring (*decode)(const BYTE* pText, unsigned long ulLength);
};

// Encoding bytes without a row, such as 1 and 3, make the frame reader fail, and with it the whole
// tag.
const TextDecoding kTextDecodings[] = {
    {0, kCharCodeAnsi, DecodeAnsi},
    {2, kCharCodeUtf16, DecodeUtf16},
};

} // namespace

HRESULT CXsqFile::ReadId3Tag(HANDLE hFile, unsigned long ulFileSize, TagProperties* pTagProperties,
    unsigned long* pulTagSize)
{
    CFileStorage storage(hFile);
    CStorageSource source(storage);
    return ReadId3TagFrom(source, ulFileSize, pTagProperties, pulTagSize);
}

// Frames are stored as they are read, so a failure part way leaves pTagProperties partly updated.
// Fields whose frame is absent are not cleared.
HRESULT CXsqFile::ReadId3TagFrom(CByteSource& source, unsigned long ulFileSize, TagProperties* pTagProperties,
    unsigned long* pulTagSize)
{
    ZEL_FUNCTION(L"CXsqFile::ReadId3Tag");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT& hr) {
        if (ulFileSize < kTagHeaderSize) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"XSQ file size was too small.[%d]", ulFileSize);
        if (!source.SeekTo(0)) ZEL_FAIL_WIN32(E_UNEXPECTED, L"::SetFilePointer( 0 ) failed. [0x%08X]");

        BYTE header[kTagHeaderSize] = {};
        DWORD ulRead = 0;
        if (!source.Read(header, sizeof header, &ulRead)) ZEL_FAIL_WIN32(E_FAIL, L"::ReadFile( ID3 HEADER ) failed. [0x%08X]");
        if (ulRead != sizeof header) ZEL_FAIL(E_FAIL, L"Read size was unexpected. [%d]", ulRead);

        const char szId[4] = {static_cast<char>(header[0]), static_cast<char>(header[1]), static_cast<char>(header[2]), 0};
        if (memcmp(header, "ID3", 3) != 0) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"ID3 Tag ID was not found. [%hs]", szId);
        const unsigned long ulVersion = header[3] * 256UL + header[4];
        // Bytes 04 00 form 4 * 256 + 0 = 0x0400, so only version 2.4 with revision 0 is accepted.
        if (ulVersion != 0x0400) ZEL_FAIL(XSQ_E_UNSUPPORTED_VERSION, L"Unsported ID3 Tag Version was found. [%d]", ulVersion);
        if (header[5] != 0) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"Invalid ID3 flag was found. [%d]", header[5]);
        const unsigned long ulBodySize = SevenBitSize(header + 8);
        if (ulBodySize > kMaxTagBodySize) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"ID3 Tag Size was invalid. [%d]", ulBodySize);
        // The sum cannot overflow because the body size has already been limited.
        if (ulFileSize < ulBodySize + kTagHeaderSize) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"ID3 Tag Size was too large. [%d]", ulBodySize);
        // Set before any frame is read: the writer relies on it.
        *pulTagSize = ulBodySize + kTagHeaderSize;

        // A frame may run past the tag's end; it is read whole and ends the loop.
        for (unsigned long ulPosition = 0; ulPosition < ulBodySize;) {
            unsigned long ulFrameSize = 0;
            hr = ReadId3FrameDescriptorFrom(source, pTagProperties, &ulFrameSize);
            // S_FALSE is a success code, so padding and unknown frames pass this test. It can also
            // remain in hr after the last frame, so results need FAILED rather than a comparison
            // with S_OK.
            if (FAILED(hr)) ZEL_FAIL(hr, L"ReadFrameDescriptor() failed. [0x%08X]", hr);
            // Zero is reported only for padding; a real frame counts at least its own header, so
            // the loop always advances.
            if (ulFrameSize == 0)
                break;
            ulPosition += ulFrameSize;
        }
    });
}

HRESULT CXsqFile::ReadId3FrameDescriptor(HANDLE hFile, TagProperties* pTagProperties, unsigned long* pulFrameSize)
{
    // From where the handle stands: callers step through the frames.
    CFileStorage storage(hFile);
    CStorageSource source(storage, storage.Position());
    return ReadId3FrameDescriptorFrom(source, pTagProperties, pulFrameSize);
}

HRESULT CXsqFile::ReadId3FrameDescriptorFrom(CByteSource& source, TagProperties* pTagProperties,
    unsigned long* pulFrameSize)
{
    ZEL_FUNCTION(L"CXsqFile::ReadId3FrameDescriptor");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        BYTE header[kFrameHeaderSize] = {};
        DWORD ulRead = 0;
        if (!source.Read(header, sizeof header, &ulRead)) ZEL_FAIL_WIN32(E_FAIL, L"::ReadFile( ID3 FRAME HEADER ) failed. [0x%08X]");
        if (ulRead != sizeof header) ZEL_FAIL(E_FAIL, L"Read size was unexpected. [%d]", ulRead);
        // Padding: nothing more is read and nothing is stored.
        if (header[0] == 0) {
            *pulFrameSize = 0;
            ZEL_THROW(S_FALSE, nullptr);
        }

        char szId[5] = {};
        wchar_t wszId[5] = {};
        for (int i = 0; i < 4 && header[i]; ++i) {
            szId[i] = static_cast<char>(header[i]);
            wszId[i] = header[i];
        }
        const unsigned long ulBodySize = SevenBitSize(header + 6);
        if (ulBodySize > kMaxFrameBodySize) ZEL_FAIL(E_FAIL, L"ID3 Frame Size was too large. [%d]", ulBodySize);
        *pulFrameSize = ulBodySize + kFrameHeaderSize;
        const unsigned long ulFlags = header[8] * 256UL + header[9];
        if (ulFlags != 0) ZEL_FAIL(XSQ_E_INVALID_FORMAT, L"Invalid flags was found. [%d]", ulFlags);

        BYTE body[kMaxFrameBodySize] = {};
        if (!source.Read(body, ulBodySize, &ulRead)) ZEL_FAIL_WIN32(E_FAIL, L"::ReadFile( ID3 FRAME ) failed. [0x%08X]");
        if (ulRead != ulBodySize) ZEL_FAIL(E_FAIL, L"ulReadSize[%d] != ulId3FrameDescSize[%d]", ulRead, ulBodySize);
        // Unsigned on purpose: an empty body wraps and is refused as -1.
        const unsigned long ulTextSize = ulBodySize - 1;
        if (ulTextSize > kMaxFrameBodySize) ZEL_FAIL(E_FAIL, L"Frame data size (%d) was too large.", static_cast<long>(ulTextSize));

        const TextDecoding* pDecoding = nullptr;
        for (const TextDecoding& decoding : kTextDecodings) {
            if (decoding.byEncoding == body[0])
                pDecoding = &decoding;
        }
        if (!pDecoding) ZEL_THROW(XSQ_E_INVALID_FORMAT, L"Illegal character code was specified. [%d]", body[0]);
        const std::wstring strText = pDecoding->decode(body + 1, ulTextSize);

        for (size_t slot = 0; slot < kTagTextCount; ++slot) {
            if (strcmp(SlotFrame(slot), szId) == 0) {
                pTagProperties->m_aTexts[slot] = {strText, pDecoding->ulCharCode};
                return;
            }
        }
        bool bDropped = false;
        for (const char* pszDropped : kDroppedFrames)
            bDropped = bDropped || strcmp(pszDropped, szId) == 0;
        if (!bDropped) ZEL_THROW(S_FALSE, L"Unknown ID3 Frame ID was specified. [%s]", wszId);
    });
}
