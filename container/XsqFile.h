// One ".XSQ" file: opening and size, the two header blocks behind the tag,
// the ID3v2.4 tag reader and the tag writer with its in-place data move.
// All file input and output goes through one storage: the file's own handle,
// held here, or a storage the caller opened it on (a stream).
#pragma once
#include "AudioHeader.h"
#include "ByteSource.h"
#include "FileHandle.h"
#include "FileStorage.h"
#include "JournalView.h"
#include "SecureAudioHeader.h"
#include "TagProperties.h"
// XSQ_E_INVALID_FORMAT and XSQ_E_UNSUPPORTED_VERSION, which the reader raises.
#include "ZelXsqDefs.h"
#include <windows.h>
#include <memory>
#include <string>

class CXsqFile {
public:
    // Sizes of the layout.
    static const unsigned long kTagHeaderSize = 10;
    static const unsigned long kMaxTagBodySize = 1014;
    // The journal keeps the written tag in its record: the size is the
    // journal's.
    static const unsigned long kWrittenTagSize = CWriteJournal::kTagSize;
    static const unsigned long kAudioHeaderSize = 16;
    static const unsigned long kSecureAudioHeaderSize = 80;
    static const unsigned long kFrameHeaderSize = 10;
    static const unsigned long kMaxFrameBodySize = 127;
    // Longest frame CreateId3Frame builds: the size of its output buffer.
    static const unsigned long kMaxFrameLength = 137;
    // The UTF-16 units of a text the writer keeps; it cuts longer ones.
    static const unsigned long kMaxTextUnits = 62;
    // A move without a journal goes 64 KiB at a time; with one, in the
    // journal's chunks.
    static const unsigned long kMoveChunkSize = 0x10000;

    // What an open does with a write that was cut off (a journal at the end
    // of the file): finish it when the file can be written, else read the
    // file through the journal; or never write, for the readability test.
    enum PendingWrite { kCompletePendingWrite,
        kReadThroughPendingWrite };

    CXsqFile();
    ~CXsqFile();
    CXsqFile(const CXsqFile&) = delete;
    CXsqFile& operator=(const CXsqFile&) = delete;

    // File access. The file is shared for reading only while it is open here.
    HRESULT Open(const std::wstring& strPath, bool bReadOnly, PendingWrite pending = kCompletePendingWrite);
    // The same on a storage the caller keeps until Close; `strName` names it
    // in records. Opened read-only, it is never written, not even to finish
    // a pending write, which is then read through.
    HRESULT Open(CStorage& storage, const std::wstring& strName, bool bReadOnly,
        PendingWrite pending = kCompletePendingWrite);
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
    // Copies a block within the file; a positive distance moves it towards the
    // end. With a journal (whose move the block must be), each chunk is kept
    // in its slot before it is written, and the move starts (or goes on)
    // where the journal says.
    HRESULT MoveDataBlock(HANDLE hFile, ULONGLONG ullSource, ULONGLONG ullLength, LONGLONG llDistance,
        CWriteJournal* pJournal = nullptr);

    // The open file has a write that could not be finished: it is read
    // through its journal and cannot be written.
    bool IsReadThrough() const { return m_pView != nullptr; }

private:
    // What the open file is read and written through; before an open, a
    // storage on no handle, whose every call fails as the system's calls do.
    CStorage& Storage() { return m_pStorage ? *m_pStorage : m_fileStorage; }
    // The open file's size in full; raises with a record named after
    // `zelFunction` when the system cannot say.
    ULONGLONG FullSizeOrRaise(const wchar_t* zelFunction);
    // The tag writer and the data move on a storage (none: an invalid handle
    // was given), with the records of the operations above.
    HRESULT WriteId3TagOn(CStorage* pStorage, const TagProperties* pTagProperties, unsigned long ulTagSize,
        unsigned long ulFileSize);
    HRESULT MoveDataBlockOn(CStorage* pStorage, ULONGLONG ullSource, ULONGLONG ullLength, LONGLONG llDistance,
        CWriteJournal* pJournal);
    HRESULT ReadId3TagFrom(CByteSource& source, unsigned long ulFileSize, TagProperties* pTagProperties,
        unsigned long* pulTagSize);
    HRESULT ReadId3FrameDescriptorFrom(CByteSource& source, TagProperties* pTagProperties, unsigned long* pulFrameSize);
    // The journal around a write, and at open (XsqFileJournal.cpp). These
    // raise with records of the operation that calls them.
    // Claims a rewrite's journal; false when the disk has no room for it and
    // the tag is rewritten in place as it always could be.
    bool BeginRecordOnly(CStorage& storage, CWriteJournal& journal);
    // A new journal's record and room: the largest journal the disk has room
    // for, down to the smallest. `ulBufferSize` is what `pBuffer` holds.
    void ClaimJournal(CStorage& storage, CWriteJournal& journal, BYTE* pBuffer, DWORD ulBufferSize);
    // The journaled move (XsqFileDataMove.cpp), with records of MoveDataBlock.
    void MoveThroughJournal(CStorage& storage, CWriteJournal& journal);
    // One chunk's bytes into `pData`; a short read is a failure.
    void ReadChunk(CStorage& storage, ULONGLONG ullFrom, BYTE* pData, DWORD ulLength);
    // Puts the finished file on disk, then cuts the journal off, durably.
    void FinishJournal(CStorage& storage, const CWriteJournal& journal);
    // Refuses a write whose finished file would end with what an open takes
    // for a journal of its own (one left alone, carried along as data).
    void RefuseCarriedJournal(CStorage& storage, const BYTE* pTag, unsigned long ulTagSize, unsigned long ulFileSize);
    void ResolvePendingWrite(bool bReadOnly, PendingWrite pending);
    // Finishes a pending write of a file opened by its path, through a
    // handle of its own when the open is read-only.
    HRESULT CompleteOnFile(bool bReadOnly, const CWriteJournal& found, CWriteJournal::State state, bool* pbPutBack);
    // `pbPutBack` says the file was cut back to its old size (a write that
    // had not begun, or one that had moved nothing and found no room).
    HRESULT CompletePendingWrite(CStorage& storage, const CWriteJournal& found, CWriteJournal::State state,
        bool* pbPutBack);
    // The handle of a file opened by its path, and the storage over it.
    void TakeHandle(HANDLE hFile);

    CFileHandle m_hFile;
    CFileStorage m_fileStorage;
    CStorage* m_pStorage = nullptr;
    // The path, or the name of a storage.
    std::wstring m_strPath;
    std::unique_ptr<CJournalView> m_pView;
};
