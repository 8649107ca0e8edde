// The journal of one tag write. While a write runs, the file carries behind
// its new end two slots that hold, in turns, the chunk being moved, and a
// record (the sizes before and after, the new tag); so a write cut off at any
// point, by a kill or by a power cut, can be finished from the file alone,
// wherever the file has gone. The layout, the state after every step and why
// each can be recovered are in docs/reliability.md. Journals of the previous
// layout (version 1: 64 KiB chunks, no flush between them) are still found,
// read through and finished the way that layout has it. This class knows the
// bytes only: it writes no error record, so tools can look for a pending
// write without the plug-in.
#pragma once
#include "Storage.h"
#include <windows.h>

class CWriteJournal {
public:
    static const unsigned long kTagSize = 1024;
    static const unsigned long kRecordSize = 2116;
    static const unsigned long kSlotHeaderSize = 32;
    // A write moves its data in chunks of one length (the last may be
    // shorter): a quarter of what it moves, in whole 64 KiB, between these
    // two. A nearly full disk gets shorter chunks, down to the smallest.
    static const unsigned long kSmallestChunk = 0x10000;
    static const unsigned long kLongestChunk = 0x400000;
    // The record starts a page of its own, so it reaches the disk whole or not
    // at all.
    static const unsigned long kPageSize = 4096;

    // What the end of a file holds.
    enum State {
        kNone,      // no journal of ours: a normal file, or one left alone
        kPending,   // a complete journal: the write is finished from it
        kUnstarted, // the record itself was cut off and nothing was
                    // overwritten: cutting the file back restores it
    };

    // Where the bytes of one chunk are while the write is pending.
    enum Place {
        kAtSource,      // not moved yet
        kInSlot,        // kept in its slot; its destination may be torn
        kAtDestination, // moved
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
    State Find(CJournalSource& source);

    // 1 for a journal of the previous layout, 2 for the current one.
    unsigned long Version() const { return m_ulVersion; }
    ULONGLONG OldSize() const { return m_ullOldSize; }
    ULONGLONG NewSize() const { return m_ullNewSize; }
    unsigned long OldTagSize() const { return m_ulOldTagSize; }
    ULONGLONG Distance() const { return m_ullNewSize - m_ullOldSize; }
    // Everything behind the old tag: the block the write moves.
    ULONGLONG MoveLength() const { return m_ullOldSize - m_ulOldTagSize; }
    // A write that moves data keeps its chunks in slots; a rewrite in place
    // (or a file that is all tag) journals the record alone.
    bool HasSlots() const { return Distance() > 0 && MoveLength() > 0; }
    unsigned long ChunkLength() const { return m_ulChunkLength; }
    ULONGLONG ChunkCount() const;
    Chunk ChunkAt(ULONGLONG ullIndex) const;
    // The chunk that carries the byte at `ullOldOffset` (behind the old tag).
    ULONGLONG ChunkOf(ULONGLONG ullOldOffset) const;
    // The file's size while the journal is on it, and the room that takes
    // beyond the new size.
    ULONGLONG PendingSize() const { return RecordOffset() + kRecordSize; }
    ULONGLONG ExtraSize() const { return PendingSize() - m_ullNewSize; }
    // The move's buffer: a slot header, then a chunk.
    DWORD MoveBufferSize() const { return static_cast<DWORD>(kSlotHeaderSize + SlotDataSize()); }
    // Halves the chunk length until the journal takes less room; false when
    // it is as small as it gets.
    bool Shrink();
    // The current layout makes each slot durable before its chunk moves.
    bool FlushesEachSlot() const { return m_ulVersion >= 2; }
    const BYTE* NewTag() const { return m_abyTag; }

    // The record is on disk.
    bool IsWritten() const { return m_bWritten; }
    // The first existing byte is about to be overwritten: from here on a
    // failure leaves the journal for the next read-write open to finish the
    // write; before it, the writer cuts the file back to its old size.
    void Commit() { m_bCommitted = true; }
    bool IsCommitted() const { return m_bCommitted; }
    // Progress found by Find.
    Place PlaceOf(ULONGLONG ullIndex) const;
    // The chunk the move goes on with.
    ULONGLONG FirstChunkToMove() const;
    // Nothing has been overwritten yet: the room may not be claimed, and a
    // failure may still cut the file back.
    bool NothingMoved() const { return m_ulVersion >= 2 && FirstChunkToMove() == 0; }
    // Where chunk `ullIndex`'s bytes stand in its slot.
    ULONGLONG SlotDataOffset(ULONGLONG ullIndex) const { return SlotOffset(ullIndex) + kSlotHeaderSize; }

    // The record behind the new end: from here on a file cut off is
    // recognised. Written past the end, so the file reaches its pending size
    // at once and reads as zeros up to the record. The first chunk, whose
    // CRC the record keeps, is read through `pBuffer` (`ulBufferSize`
    // bytes; none for a journal without slots).
    bool WriteRecord(CStorage& storage, BYTE* pBuffer, DWORD ulBufferSize);
    // Zeros from the old end up to the record, written from `pBuffer`
    // (`ulBufferSize` bytes, which it clears), so the room is really taken
    // before any existing byte is overwritten.
    bool Claim(CStorage& storage, BYTE* pBuffer, DWORD ulBufferSize);
    // The record, a flush and the claim: a write ready for its first slot.
    bool Begin(CStorage& storage, BYTE* pBuffer, DWORD ulBufferSize);
    // Keeps chunk `ullIndex` before it is written to its destination; its
    // bytes stand in `pBuffer` behind kSlotHeaderSize bytes that this may use.
    bool WriteSlot(CStorage& storage, ULONGLONG ullIndex, BYTE* pBuffer);
    // Writes every chunk found in its slot to its destination again, through
    // `pBuffer` (MoveBufferSize() bytes); `pbAny` says whether there was one.
    bool ReplaySlots(CStorage& storage, BYTE* pBuffer, bool* pbAny) const;
    // Cuts the journal off: the file ends at its new size.
    bool Cut(CStorage& storage) const;
    // Cuts an unstarted write off: the file ends at its old size again.
    bool CutBack(CStorage& storage) const;

private:
    ULONGLONG SlotDataSize() const;
    ULONGLONG SlotOffset(ULONGLONG ullIndex) const;
    ULONGLONG RecordOffset() const;
    void Encode(BYTE* pRecord) const;
    bool DecodePrefix(const BYTE* pRecord, size_t ulAvailable);
    bool DecodeRecord(const BYTE* pRecord);
    bool CheckPending(CJournalSource& source, ULONGLONG ullFileSize);
    bool CheckUnstarted(CJournalSource& source, ULONGLONG ullFileSize, ULONGLONG ullAt) const;
    DWORD OldHeadLength() const;
    bool ReadOldHead(CJournalSource& source, BYTE* pHead) const;
    // The first 1024 bytes: the old ones, or (`bMayBeNew`) the new tag, or
    // the new tag begun over the old.
    bool HeadIs(CJournalSource& source, bool bMayBeNew) const;
    bool CheckSlots(CJournalSource& source);
    bool CheckFirstSlots(CJournalSource& source);
    bool HeaderIsWhole(const BYTE* pHeader, unsigned long ulPosition) const;
    bool SlotDataHasCrc(CJournalSource& source, ULONGLONG ullIndex, unsigned long ulCrc) const;
    // The header slot `llIndex` holds once written in the previous layout;
    // zeros for an index below 0 (a slot not yet used).
    void FirstLayoutSlotHeader(LONGLONG llIndex, BYTE* pHeader) const;
    // The slot checksum: the record's CRC, then the header up to the field.
    unsigned long SlotHeaderCrc(const BYTE* pHeader) const;

    unsigned long m_ulVersion = 0;
    unsigned long m_ulChunkLength = kSmallestChunk;
    ULONGLONG m_ullOldSize = 0;
    ULONGLONG m_ullNewSize = 0;
    unsigned long m_ulOldTagSize = 0;
    unsigned long m_ulHeadCrc = 0;
    unsigned long m_ulFirstChunkCrc = 0;
    unsigned long m_ulRecordCrc = 0;
    BYTE m_abyTag[kTagSize] = {};
    // The first 1024 bytes before the write (zero-filled behind a shorter
    // file): the only other thing those bytes may hold while it is pending.
    BYTE m_abyOldHead[kTagSize] = {};
    bool m_bWritten = false;
    bool m_bCommitted = false;
    // The newest chunk that went into a slot (-1 for none), where it is and
    // where the one before it is; and the CRC of the chunk before the next
    // slot written, which that slot's header carries.
    LONGLONG m_llNewest = -1;
    Place m_newestPlace = kAtSource;
    Place m_previousPlace = kAtDestination;
    unsigned long m_ulChainCrc = 0;
};
