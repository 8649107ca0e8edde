// The journal of one tag write. While a write runs, the file carries behind
// its new end a record (the sizes before and after, the new tag) and two
// slots that hold, in turns, the chunk being moved; so a write cut off at any
// point can be finished from the file alone, wherever the file has gone. The
// layout, the state after every step and why each can be recovered are in
// docs/reliability.md. This class knows the bytes only: it writes no error
// record, so tools can look for a pending write without the plug-in.
#pragma once
#include <windows.h>

class CWriteJournal {
public:
    static const unsigned long kChunkSize = 0x10000;
    static const unsigned long kTagSize = 1024;
    static const unsigned long kRecordSize = 2116;
    static const unsigned long kSlotHeaderSize = 32;
    // Below this many bytes a cut-off record cannot be told from noise.
    static const unsigned long kRecordPrefixSize = 40;

    // What the end of a file holds.
    enum State {
        kNone,      // no journal of ours: a normal file, or one left alone
        kPending,   // a complete journal: the write is finished from it
        kUnstarted, // the first write call was cut off and nothing was
                    // overwritten: cutting the file back restores it
    };

    // One chunk of the move, counted from the far end of the data.
    struct Chunk {
        ULONGLONG ullSource;
        DWORD ulLength;
    };

    CWriteJournal() = default;
    // A write about to start on a file of `ullOldSize` bytes whose tag is
    // `ulOldTagSize` bytes; `pNewTag` is the 1024-byte tag to write.
    CWriteJournal(ULONGLONG ullOldSize, unsigned long ulOldTagSize, const BYTE* pNewTag);

    // Looks at the end of the file and takes what it finds; writes nothing
    // and needs no buffer of the caller's. Anything that does not match the
    // file exactly is kNone.
    State Find(HANDLE hFile);
    // What Find would take from the file once a tag write (`pNewTag` over
    // a tag of `ulOldTagSize` bytes, the rest moved behind it) is done; the
    // file itself is only read.
    State FindAfterWrite(HANDLE hFile, const BYTE* pNewTag, unsigned long ulOldTagSize);

    ULONGLONG OldSize() const { return m_ullOldSize; }
    ULONGLONG NewSize() const { return m_ullNewSize; }
    unsigned long OldTagSize() const { return m_ulOldTagSize; }
    ULONGLONG Distance() const { return m_ullNewSize - m_ullOldSize; }
    // Everything behind the old tag: the block the write moves.
    ULONGLONG MoveLength() const { return m_ullOldSize - m_ulOldTagSize; }
    // A write that moves data keeps its chunks in slots; a rewrite in place
    // (or a file that is all tag) journals the record alone.
    bool HasSlots() const { return Distance() > 0 && MoveLength() > 0; }
    ULONGLONG ChunkCount() const;
    Chunk ChunkAt(ULONGLONG ullIndex) const;
    // The file's size while the journal is on it.
    ULONGLONG PendingSize() const { return RecordOffset() + kRecordSize; }
    const BYTE* NewTag() const { return m_abyTag; }

    // The record is on disk.
    bool IsWritten() const { return m_bWritten; }
    // The first existing byte is about to be overwritten: from here on a
    // failure leaves the journal for the next read-write open to finish the
    // write; before it, the writer cuts the file back to its old size.
    void Commit() { m_bCommitted = true; }
    bool IsCommitted() const { return m_bCommitted; }
    // Progress found by Find: the last chunk whose slot is whole.
    bool HasSavedChunk() const { return m_bHasSavedChunk; }
    ULONGLONG SavedChunk() const { return m_ullSavedChunk; }
    // The chunk the move goes on with.
    ULONGLONG FirstChunkToMove() const { return m_bHasSavedChunk ? m_ullSavedChunk + 1 : 0; }
    // Where the saved chunk's bytes stand in its slot.
    ULONGLONG SlotDataOffset(ULONGLONG ullIndex) const { return SlotOffset(ullIndex) + kSlotHeaderSize; }

    // Claims every byte the write needs before any existing one is
    // overwritten: the record behind the new end first (so a file cut off
    // from here on is recognised), then zeros up to it, written from
    // `pBuffer` (`ulBufferSize` bytes, which it clears).
    bool Begin(HANDLE hFile, BYTE* pBuffer, DWORD ulBufferSize);
    // Keeps chunk `ullIndex` (its bytes in `pData`) before it is written to
    // its destination: the data, then the header that makes the slot count.
    bool WriteSlot(HANDLE hFile, ULONGLONG ullIndex, const BYTE* pData) const;
    // Writes the saved chunk to its destination again, from its slot.
    bool ReplaySavedChunk(HANDLE hFile, BYTE* pBuffer) const;
    // Cuts the journal off: the file ends at its new size.
    bool Cut(HANDLE hFile) const;
    // Cuts an unstarted write off: the file ends at its old size again.
    bool CutBack(HANDLE hFile) const;

private:
    // The file as a write will leave it: its new tag, and every byte behind
    // the old tag `ullShift` further on. None assumed: the file as it is.
    struct Assumed {
        const BYTE* pHead = nullptr;
        ULONGLONG ullShift = 0;
    };
    State FindIn(HANDLE hFile, const Assumed& assumed);
    State Look(HANDLE hFile);
    bool FileSize(HANDLE hFile, ULONGLONG* pullSize) const;
    bool ReadFileAt(HANDLE hFile, ULONGLONG ullAt, BYTE* pOut, DWORD ulSize) const;
    ULONGLONG SlotDataSize() const;
    ULONGLONG SlotOffset(ULONGLONG ullIndex) const;
    ULONGLONG RecordOffset() const;
    void Encode(BYTE* pRecord) const;
    bool DecodePrefix(const BYTE* pRecord);
    bool DecodeRecord(const BYTE* pRecord);
    bool CheckPending(HANDLE hFile, ULONGLONG ullFileSize);
    bool CheckUnstarted(HANDLE hFile, ULONGLONG ullFileSize, ULONGLONG ullAt) const;
    bool ReadHead(HANDLE hFile, BYTE* pHead) const;
    DWORD OldHeadLength() const;
    bool ReadOldHead(HANDLE hFile, BYTE* pHead) const;
    bool HeadIsOldOrNew(HANDLE hFile) const;
    bool CheckSlots(HANDLE hFile);
    // The header slot `llIndex` holds once written; zeros for an index below
    // 0 (a slot not yet used).
    void ExpectedSlotHeader(LONGLONG llIndex, BYTE* pHeader) const;
    unsigned long SlotHeaderCrc(const BYTE* pHeader) const;

    ULONGLONG m_ullOldSize = 0;
    ULONGLONG m_ullNewSize = 0;
    unsigned long m_ulOldTagSize = 0;
    unsigned long m_ulHeadCrc = 0;
    unsigned long m_ulRecordCrc = 0;
    BYTE m_abyTag[kTagSize] = {};
    // The first 1024 bytes before the write (zero-filled behind a shorter
    // file): the only other thing those bytes may hold while it is pending.
    BYTE m_abyOldHead[kTagSize] = {};
    Assumed m_assumed;
    bool m_bWritten = false;
    bool m_bCommitted = false;
    bool m_bHasSavedChunk = false;
    ULONGLONG m_ullSavedChunk = 0;
};
