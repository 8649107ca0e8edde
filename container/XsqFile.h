// One ".XSQ" file on disk: opening and size, the two header blocks behind the
// tag, the ID3v2.4 tag reader and the tag writer with its in-place data move.
// All file input and output is plain Win32 calls on the handle held here.
#pragma once
#include "AudioHeader.h"
#include "FileHandle.h"
#include "SecureAudioHeader.h"
#include "TagProperties.h"
#include "XsqResult.h"
#include <windows.h>
#include <string>

class CXsqFile {
public:
    // Sizes of the layout.
    static const unsigned long kTagHeaderSize = 10;
    static const unsigned long kMaxTagBodySize = 1014;
    static const unsigned long kWrittenTagSize = 1024;
    static const unsigned long kAudioHeaderSize = 16;
    static const unsigned long kSecureAudioHeaderSize = 80;
    static const unsigned long kFrameHeaderSize = 10;
    static const unsigned long kMaxFrameBodySize = 127;
    // Longest frame CreateId3Frame builds: the size of its output buffer.
    static const unsigned long kMaxFrameLength = 137;
    static const unsigned long kMoveChunkSize = 0x10000;

    CXsqFile();
    ~CXsqFile();
    CXsqFile(const CXsqFile&) = delete;
    CXsqFile& operator=(const CXsqFile&) = delete;

    // File access. The file is shared for reading only while it is open here.
    HRESULT Open(const std::wstring& strPath, bool bReadOnly);
    HRESULT Close();
    // Fails for a file of 0xFFFFFFFF bytes or more, leaving 0xFFFFFFFF.
    HRESULT GetFileSize(unsigned long* pulFileSize);

    // Layout and headers.
    HRESULT GetFileInfo(TagProperties* pTagProperties, AudioHeader* pAudioHeader,
        SecureAudioHeader* pSecureAudioHeader);
    HRESULT ReadAudioHeader(const BYTE* pAudioHeader, AudioHeader& audioHeader);
    HRESULT ReadSecureAudioHeader(const BYTE* pSecureAudioHeader, SecureAudioHeader& secureAudioHeader);

    // Tag reader. Both return S_FALSE when the last frame looked at was padding
    // or an unknown frame; that counts as success.
    HRESULT ReadId3Tag(HANDLE hFile, unsigned long ulFileSize, TagProperties* pTagProperties,
        unsigned long* pulTagSize);
    HRESULT ReadId3FrameDescriptor(HANDLE hFile, TagProperties* pTagProperties, unsigned long* pulFrameSize);

    // Tag writer: the new tag is always kWrittenTagSize bytes.
    HRESULT PutProperties(const TagProperties* pTagProperties);
    HRESULT WriteId3Tag(HANDLE hFile, const TagProperties* pTagProperties, unsigned long ulTagSize,
        unsigned long ulFileSize);
    HRESULT CreateId3Frame(const char* pszFrameId, BYTE* pbyFrame, const std::wstring& strText,
        unsigned long ulCharCode, unsigned long* pulFrameLength);
    // Copies a block within the file; a positive distance moves it towards the end.
    HRESULT MoveDataBlock(HANDLE hFile, ULONGLONG ullSource, ULONGLONG ullLength, LONGLONG llDistance);

private:
    CFileHandle m_hFile;
    std::wstring m_strPath;
};
