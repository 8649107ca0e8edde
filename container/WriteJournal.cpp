#include "WriteJournal.h"
#include "Crc32.h"
#include "FileStorage.h"
#include <cstring>

namespace {

// Record, little-endian (version 2; version 1 in brackets where it differs):
//   0 magic (8)          8 version (4)      12 old tag size (4)
//  16 old size (8)      24 new size (8)     32 CRC of the old first 1024 bytes (4)
//  36 chunk length (4)  40 CRC of bytes 0-39 (4)    [36 CRC of bytes 0-35]
//  44 CRC of chunk 0 before the write (4)  48 zero (16)   [40 zero (24)]
//  64 new tag (1024)  1088 old first 1024 bytes (1024)  2112 CRC of bytes 0-2111 (4)
// Slot header:
//   0 magic (4)   4 chunk index (4)   8 destination (8)  16 length (4)
//  20 CRC of the chunk (4)   24 CRC of the chunk before it (4)
//  28 CRC of the record CRC and bytes 0-27 (4)
// [20 zero (4)   24 CRC of the record CRC and bytes 0-23 (4)   28 zero (4)]
// A slot is written in one call and flushed before its chunk moves; the
// checksums tell a slot that reached the disk whole, and where a chunk whose
// slot did not is (still at its source, or already at its destination).
// Version 1 wrote a slot's data before its header and flushed neither, so a
// header that is there stands for data that went out before it; every byte
// of both headers is known from its progress alone.
const BYTE kRecordMagic[8] = {'X', 'S', 'Q', 'J', 'R', 'N', 'L', 0x1A};
const BYTE kSlotMagic[4] = {'X', 'S', 'Q', 'S'};
const unsigned long kFirstLayout = 1;
const unsigned long kLayout = 2;
const unsigned long kMinTagSize = 10;
// The writer refuses files whose size does not fit 32 bits.
const ULONGLONG kSizeCap = 0xFFFFFFFF;

const size_t kTagAt = 64;
const size_t kChunkLengthAt = 36;
const size_t kFirstChunkCrcAt = 44;
const size_t kOldHeadAt = kTagAt + CWriteJournal::kTagSize;
const size_t kRecordCrcAt = kOldHeadAt + CWriteJournal::kTagSize;
const size_t kSlotDataCrcAt = 20;
const size_t kSlotPreviousCrcAt = 24;
// By layout: where the checksum of the record's sizes stands (it covers
// everything before it), and where a slot header's checksum stands.
const size_t kPrefixCrcAt[] = {0, 36, 40};
const size_t kSlotCrcAt[] = {0, 24, 28};
// Within the first 1024 bytes a disk may keep some sectors of the tag and
// not others.
const DWORD kSectorSize = 512;
// Reads while checking a journal go through this much stack.
const DWORD kScratchSize = 16384;

void Put32(BYTE* p, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

void Put64(BYTE* p, ULONGLONG v)
{
    Put32(p, static_cast<unsigned long>(v));
    Put32(p + 4, static_cast<unsigned long>(v >> 32));
}

unsigned long Get32(const BYTE* p)
{
    return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
        static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
}

ULONGLONG Get64(const BYTE* p)
{
    return Get32(p) | static_cast<ULONGLONG>(Get32(p + 4)) << 32;
}

bool AllZero(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i])
            return false;
    }
    return true;
}

// What one write call cut off can leave over `n` bytes: the start of what it
// wrote (`pNew`, none for no write) and, behind it, what was there (`pOld`).
bool IsCutOffWrite(const BYTE* p, const BYTE* pNew, const BYTE* pOld, size_t n)
{
    size_t ulNew = 0;
    while (pNew && ulNew < n && p[ulNew] == pNew[ulNew])
        ++ulNew;
    size_t ulOld = n;
    while (ulOld > 0 && p[ulOld - 1] == pOld[ulOld - 1])
        --ulOld;
    return ulOld <= ulNew;
}

DWORD Smaller(ULONGLONG a, DWORD b)
{
    return a < b ? static_cast<DWORD>(a) : b;
}

// The CRC of a range, read through `pBuffer` (`ulBufferSize` bytes) at a time.
bool RangeCrc(CJournalSource& source, ULONGLONG ullAt, ULONGLONG ullLength, BYTE* pBuffer, DWORD ulBufferSize,
    unsigned long* pulCrc)
{
    unsigned long crc = 0;
    for (ULONGLONG ullDone = 0; ullDone < ullLength;) {
        const DWORD ulPart = Smaller(ullLength - ullDone, ulBufferSize);
        if (!source.ReadAt(ullAt + ullDone, pBuffer, ulPart))
            return false;
        crc = Crc32(crc, pBuffer, ulPart);
        ullDone += ulPart;
    }
    *pulCrc = crc;
    return true;
}

bool RangeHasCrc(CJournalSource& source, ULONGLONG ullAt, ULONGLONG ullLength, unsigned long ulCrc)
{
    BYTE part[kScratchSize];
    unsigned long crc = 0;
    return RangeCrc(source, ullAt, ullLength, part, sizeof part, &crc) && crc == ulCrc;
}

bool RangeIsZero(CJournalSource& source, ULONGLONG ullFrom, ULONGLONG ullTo)
{
    BYTE part[kScratchSize];
    while (ullFrom < ullTo) {
        const DWORD ulPart = Smaller(ullTo - ullFrom, sizeof part);
        if (!source.ReadAt(ullFrom, part, ulPart) || !AllZero(part, ulPart))
            return false;
        ullFrom += ulPart;
    }
    return true;
}

ULONGLONG RoundUp(ULONGLONG ullValue, ULONGLONG ullUnit)
{
    return (ullValue + ullUnit - 1) / ullUnit * ullUnit;
}

// A quarter of the move in whole smallest chunks, within the bounds: four
// flushes' worth of chunks for a file of a few MiB, the longest for large
// ones, and the room it takes half of what moves at most.
unsigned long PreferredChunkLength(ULONGLONG ullMoveLength)
{
    const ULONGLONG ullQuarter = RoundUp((ullMoveLength + 3) / 4, CWriteJournal::kSmallestChunk);
    if (ullQuarter < CWriteJournal::kSmallestChunk)
        return CWriteJournal::kSmallestChunk;
    return ullQuarter > CWriteJournal::kLongestChunk ? CWriteJournal::kLongestChunk : static_cast<unsigned long>(ullQuarter);
}

} // namespace

CWriteJournal::CWriteJournal(ULONGLONG ullOldSize, unsigned long ulOldTagSize, const BYTE* pNewTag)
    : m_ulVersion(kLayout), m_ulChunkLength(PreferredChunkLength(ullOldSize - ulOldTagSize)),
      m_ullOldSize(ullOldSize), m_ullNewSize(ullOldSize + kTagSize - ulOldTagSize), m_ulOldTagSize(ulOldTagSize)
{
    memcpy(m_abyTag, pNewTag, kTagSize);
}

// ---- The schedule ----

ULONGLONG CWriteJournal::ChunkCount() const
{
    return HasSlots() ? (MoveLength() + m_ulChunkLength - 1) / m_ulChunkLength : 0;
}

CWriteJournal::Chunk CWriteJournal::ChunkAt(ULONGLONG ullIndex) const
{
    const ULONGLONG ullLeft = MoveLength() - ullIndex * m_ulChunkLength;
    Chunk chunk;
    chunk.ulLength = static_cast<DWORD>(ullLeft < m_ulChunkLength ? ullLeft : m_ulChunkLength);
    chunk.ullSource = m_ulOldTagSize + ullLeft - chunk.ulLength;
    return chunk;
}

ULONGLONG CWriteJournal::ChunkOf(ULONGLONG ullOldOffset) const
{
    // Counted from the far end, as the chunks are.
    return (m_ullOldSize - 1 - ullOldOffset) / m_ulChunkLength;
}

ULONGLONG CWriteJournal::SlotDataSize() const
{
    if (!HasSlots())
        return 0;
    return MoveLength() < m_ulChunkLength ? MoveLength() : m_ulChunkLength;
}

ULONGLONG CWriteJournal::SlotOffset(ULONGLONG ullIndex) const
{
    return m_ullNewSize + (ullIndex % 2) * (kSlotHeaderSize + SlotDataSize());
}

ULONGLONG CWriteJournal::RecordOffset() const
{
    const ULONGLONG ullEnd = m_ullNewSize + (HasSlots() ? 2 * (kSlotHeaderSize + SlotDataSize()) : 0);
    return m_ulVersion == kFirstLayout ? ullEnd : RoundUp(ullEnd, kPageSize);
}

bool CWriteJournal::Shrink()
{
    const ULONGLONG ullBefore = PendingSize();
    while (m_ulChunkLength > kSmallestChunk) {
        m_ulChunkLength = static_cast<unsigned long>(RoundUp(m_ulChunkLength / 2, kSmallestChunk));
        if (PendingSize() < ullBefore)
            return true;
    }
    return false;
}

// ---- The record ----

void CWriteJournal::Encode(BYTE* pRecord) const
{
    memset(pRecord, 0, kRecordSize);
    memcpy(pRecord, kRecordMagic, sizeof kRecordMagic);
    Put32(pRecord + 8, kLayout);
    Put32(pRecord + 12, m_ulOldTagSize);
    Put64(pRecord + 16, m_ullOldSize);
    Put64(pRecord + 24, m_ullNewSize);
    Put32(pRecord + 32, m_ulHeadCrc);
    Put32(pRecord + kChunkLengthAt, m_ulChunkLength);
    Put32(pRecord + kPrefixCrcAt[kLayout], Crc32(0, pRecord, kPrefixCrcAt[kLayout]));
    Put32(pRecord + kFirstChunkCrcAt, m_ulFirstChunkCrc);
    memcpy(pRecord + kTagAt, m_abyTag, kTagSize);
    memcpy(pRecord + kOldHeadAt, m_abyOldHead, kTagSize);
    Put32(pRecord + kRecordCrcAt, Crc32(0, pRecord, kRecordCrcAt));
}

// The sizes alone must describe a write this writer makes, in either layout.
bool CWriteJournal::DecodePrefix(const BYTE* pRecord, size_t ulAvailable)
{
    if (ulAvailable < 12 || memcmp(pRecord, kRecordMagic, sizeof kRecordMagic) != 0)
        return false;
    const unsigned long ulVersion = Get32(pRecord + 8);
    if (ulVersion != kFirstLayout && ulVersion != kLayout)
        return false;
    const size_t ulCrcAt = kPrefixCrcAt[ulVersion];
    if (ulAvailable < ulCrcAt + 4 || Get32(pRecord + ulCrcAt) != Crc32(0, pRecord, ulCrcAt))
        return false;
    m_ulVersion = ulVersion;
    m_ulOldTagSize = Get32(pRecord + 12);
    m_ullOldSize = Get64(pRecord + 16);
    m_ullNewSize = Get64(pRecord + 24);
    m_ulHeadCrc = Get32(pRecord + 32);
    m_ulChunkLength = ulVersion == kFirstLayout ? kSmallestChunk : Get32(pRecord + kChunkLengthAt);
    const bool bKnownChunk = m_ulChunkLength % kSmallestChunk == 0 && m_ulChunkLength >= kSmallestChunk &&
        m_ulChunkLength <= kLongestChunk;
    return bKnownChunk && m_ulOldTagSize >= kMinTagSize && m_ulOldTagSize <= kTagSize &&
        m_ullOldSize >= m_ulOldTagSize && m_ullOldSize < kSizeCap &&
        m_ullNewSize == m_ullOldSize + (kTagSize - m_ulOldTagSize);
}

bool CWriteJournal::DecodeRecord(const BYTE* pRecord)
{
    if (!DecodePrefix(pRecord, kRecordSize))
        return false;
    const size_t ulZeroAt = m_ulVersion == kFirstLayout ? 40 : kFirstChunkCrcAt + 4;
    if (!AllZero(pRecord + ulZeroAt, kTagAt - ulZeroAt))
        return false;
    m_ulRecordCrc = Get32(pRecord + kRecordCrcAt);
    if (m_ulRecordCrc != Crc32(0, pRecord, kRecordCrcAt))
        return false;
    m_ulFirstChunkCrc = m_ulVersion == kFirstLayout ? 0 : Get32(pRecord + kFirstChunkCrcAt);
    if (!HasSlots() && m_ulFirstChunkCrc != 0)
        return false;
    memcpy(m_abyTag, pRecord + kTagAt, kTagSize);
    memcpy(m_abyOldHead, pRecord + kOldHeadAt, kTagSize);
    return Crc32(0, m_abyOldHead, OldHeadLength()) == m_ulHeadCrc;
}

// ---- Finding a journal ----

CWriteJournal::State CWriteJournal::Find(HANDLE hFile)
{
    CFileStorage storage(hFile);
    return Find(storage);
}

CWriteJournal::State CWriteJournal::Find(CJournalSource& source)
{
    *this = CWriteJournal();
    ULONGLONG ullSize = 0;
    if (!source.Size(&ullSize))
        return kNone;
    const DWORD ulTail = Smaller(ullSize, kRecordSize);
    const ULONGLONG ullTailAt = ullSize - ulTail;
    BYTE tail[kRecordSize];
    if (ulTail < kPrefixCrcAt[kFirstLayout] + 4 || !source.ReadAt(ullTailAt, tail, ulTail))
        return kNone;

    // A complete record stands exactly at the end, at the offset its own
    // sizes give.
    const bool bWhole = ulTail == kRecordSize && DecodeRecord(tail);
    if (bWhole && RecordOffset() == ullTailAt && CheckPending(source, ullSize)) {
        m_bWritten = true;
        m_bCommitted = !NothingMoved();
        return kPending;
    }
    // A record cut off in the middle: only its start is there.
    for (DWORD i = 0; i < ulTail; ++i) {
        if (tail[i] != kRecordMagic[0] || (i == 0 && bWhole))
            continue;
        *this = CWriteJournal();
        if (DecodePrefix(tail + i, ulTail - i) && RecordOffset() == ullTailAt + i &&
            CheckUnstarted(source, ullSize, ullTailAt + i))
            return kUnstarted;
    }
    *this = CWriteJournal();
    return kNone;
}

bool CWriteJournal::CheckPending(CJournalSource& source, ULONGLONG ullFileSize)
{
    if (ullFileSize != PendingSize())
        return false;
    if (m_ulVersion == kFirstLayout)
        return HeadIs(source, true) && (!HasSlots() || CheckFirstSlots(source));
    return HasSlots() ? CheckSlots(source) : HeadIs(source, true);
}

DWORD CWriteJournal::OldHeadLength() const
{
    return static_cast<DWORD>(m_ullOldSize < kTagSize ? m_ullOldSize : kTagSize);
}

// The old first bytes as far as the old file went, zeros behind them.
bool CWriteJournal::ReadOldHead(CJournalSource& source, BYTE* pHead) const
{
    memset(pHead, 0, kTagSize);
    return source.ReadAt(0, pHead, OldHeadLength());
}

// The move never reaches the first 1024 bytes: until the tag goes out they
// are the old ones, then the new tag, or the new tag begun over the old. A
// journal that finds anything else there (a later write of the file, which
// carried the record along as data) is not this file's. The previous layout
// takes the tag as one write cut off; the current one, sector by sector.
bool CWriteJournal::HeadIs(CJournalSource& source, bool bMayBeNew) const
{
    BYTE head[kTagSize];
    if (!source.ReadAt(0, head, kTagSize))
        return false;
    if (!bMayBeNew)
        return memcmp(head, m_abyOldHead, kTagSize) == 0;
    if (m_ulVersion == kFirstLayout)
        return IsCutOffWrite(head, m_abyTag, m_abyOldHead, kTagSize);
    for (DWORD at = 0; at < kTagSize; at += kSectorSize) {
        if (!IsCutOffWrite(head + at, m_abyTag + at, m_abyOldHead + at, kSectorSize))
            return false;
    }
    return true;
}

unsigned long CWriteJournal::SlotHeaderCrc(const BYTE* pHeader) const
{
    BYTE recordCrc[4];
    Put32(recordCrc, m_ulRecordCrc);
    return Crc32(Crc32(0, recordCrc, sizeof recordCrc), pHeader, kSlotCrcAt[m_ulVersion]);
}

// A header of this journal, for a chunk the schedule puts in this position.
bool CWriteJournal::HeaderIsWhole(const BYTE* pHeader, unsigned long ulPosition) const
{
    const ULONGLONG ullIndex = Get32(pHeader + 4);
    if (memcmp(pHeader, kSlotMagic, sizeof kSlotMagic) != 0 || ullIndex >= ChunkCount() || ullIndex % 2 != ulPosition)
        return false;
    const Chunk chunk = ChunkAt(ullIndex);
    return Get64(pHeader + 8) == chunk.ullSource + Distance() && Get32(pHeader + 16) == chunk.ulLength &&
        (ullIndex > 0 || Get32(pHeader + kSlotPreviousCrcAt) == 0) &&
        Get32(pHeader + kSlotCrcAt[kLayout]) == SlotHeaderCrc(pHeader);
}

bool CWriteJournal::SlotDataHasCrc(CJournalSource& source, ULONGLONG ullIndex, unsigned long ulCrc) const
{
    return RangeHasCrc(source, SlotDataOffset(ullIndex), ChunkAt(ullIndex).ulLength, ulCrc);
}

// The newest slot with a whole header is the progress; each slot was durable
// before its chunk moved, and the one before it before that. A slot is one
// write whose header stands in its first page, so the other slot holds the
// chunk before the newest one, whole or with its bytes partly overwritten by
// the next slot's; before the second slot, zeros, and before the first, zeros
// in both. Where a slot's bytes are not whole, the chunk's checksum tells
// whether its bytes are still at their source or already at their
// destination. Anything else (a header damaged since, bytes moved from
// nowhere) and the journal is not this file's.
bool CWriteJournal::CheckSlots(CJournalSource& source)
{
    BYTE headers[2][kSlotHeaderSize];
    LONGLONG index[2] = {-1, -1};
    for (unsigned long ulPosition = 0; ulPosition < 2; ++ulPosition) {
        if (!source.ReadAt(SlotOffset(ulPosition), headers[ulPosition], kSlotHeaderSize))
            return false;
        if (HeaderIsWhole(headers[ulPosition], ulPosition))
            index[ulPosition] = Get32(headers[ulPosition] + 4);
    }
    const unsigned long ulNewestAt = index[1] > index[0] ? 1 : 0;
    const LONGLONG k = index[ulNewestAt];
    const BYTE* pNewest = headers[ulNewestAt];
    const BYTE* pOther = headers[1 - ulNewestAt];
    const LONGLONG llOther = index[1 - ulNewestAt];
    if (k < 0) {
        // No slot went out, so nothing has moved: the sources are as the
        // record has them.
        const Chunk first = ChunkAt(0);
        if (!AllZero(headers[0], kSlotHeaderSize) || !AllZero(headers[1], kSlotHeaderSize) || !HeadIs(source, false) ||
            !RangeHasCrc(source, first.ullSource, first.ulLength, m_ulFirstChunkCrc))
            return false;
        m_llNewest = -1;
        m_ulChainCrc = 0;
        return true;
    }
    const bool bOtherAsLeft = k == 0 ? AllZero(pOther, kSlotHeaderSize) :
                                       llOther == k - 1 && Get32(pNewest + kSlotPreviousCrcAt) == Get32(pOther + kSlotDataCrcAt);
    if (!bOtherAsLeft)
        return false;

    const Chunk chunk = ChunkAt(static_cast<ULONGLONG>(k));
    const unsigned long ulCrc = Get32(pNewest + kSlotDataCrcAt);
    if (SlotDataHasCrc(source, static_cast<ULONGLONG>(k), ulCrc))
        m_newestPlace = kInSlot;
    else if (RangeHasCrc(source, chunk.ullSource, chunk.ulLength, ulCrc))
        m_newestPlace = kAtSource;
    else if (RangeHasCrc(source, chunk.ullSource + Distance(), chunk.ulLength, ulCrc))
        m_newestPlace = kAtDestination;
    else
        return false;

    m_previousPlace = kAtDestination;
    if (k > 0) {
        const Chunk previous = ChunkAt(static_cast<ULONGLONG>(k - 1));
        const unsigned long ulPreviousCrc = Get32(pNewest + kSlotPreviousCrcAt);
        if (SlotDataHasCrc(source, static_cast<ULONGLONG>(k - 1), ulPreviousCrc))
            m_previousPlace = kInSlot;
        else if (!RangeHasCrc(source, previous.ullSource + Distance(), previous.ulLength, ulPreviousCrc))
            return false;
    }
    // The tag goes out only once the last chunk's slot is durable.
    const bool bTagMayBeOut = static_cast<ULONGLONG>(k) + 1 == ChunkCount() && m_newestPlace != kAtSource;
    if (!HeadIs(source, bTagMayBeOut))
        return false;
    m_llNewest = k;
    m_ulChainCrc = m_newestPlace == kAtSource ? Get32(pNewest + kSlotPreviousCrcAt) : ulCrc;
    return true;
}

// The previous layout: the newest whole slot is the progress. Its turn-mate
// holds the chunk two before it, or the next chunk's header begun over that
// one; before the first slot, zeros.
bool CWriteJournal::CheckFirstSlots(CJournalSource& source)
{
    BYTE found[2][kSlotHeaderSize];
    LONGLONG llNewest = -1;
    for (unsigned long ulPosition = 0; ulPosition < 2; ++ulPosition) {
        if (!source.ReadAt(SlotOffset(ulPosition), found[ulPosition], kSlotHeaderSize))
            return false;
        const ULONGLONG ullIndex = Get32(found[ulPosition] + 4);
        BYTE expected[kSlotHeaderSize];
        if (ullIndex >= ChunkCount() || ullIndex % 2 != ulPosition)
            continue;
        FirstLayoutSlotHeader(static_cast<LONGLONG>(ullIndex), expected);
        if (memcmp(found[ulPosition], expected, kSlotHeaderSize) == 0 && static_cast<LONGLONG>(ullIndex) > llNewest)
            llNewest = static_cast<LONGLONG>(ullIndex);
    }
    BYTE newest[kSlotHeaderSize];
    BYTE before[kSlotHeaderSize];
    BYTE next[kSlotHeaderSize];
    FirstLayoutSlotHeader(llNewest, newest);
    FirstLayoutSlotHeader(llNewest - 1, before);
    const bool bHasNext = static_cast<ULONGLONG>(llNewest + 1) < ChunkCount();
    if (bHasNext)
        FirstLayoutSlotHeader(llNewest + 1, next);
    // Position of the newest slot (the second one while none is written).
    const unsigned long ulNewestAt = static_cast<unsigned long>((llNewest + 2) % 2);
    if (memcmp(found[ulNewestAt], newest, kSlotHeaderSize) != 0 ||
        !IsCutOffWrite(found[1 - ulNewestAt], bHasNext ? next : nullptr, before, kSlotHeaderSize))
        return false;
    m_llNewest = llNewest;
    m_newestPlace = kInSlot;
    m_previousPlace = kAtDestination;
    return true;
}

void CWriteJournal::FirstLayoutSlotHeader(LONGLONG llIndex, BYTE* pHeader) const
{
    memset(pHeader, 0, kSlotHeaderSize);
    if (llIndex < 0)
        return;
    const Chunk chunk = ChunkAt(static_cast<ULONGLONG>(llIndex));
    memcpy(pHeader, kSlotMagic, sizeof kSlotMagic);
    Put32(pHeader + 4, static_cast<unsigned long>(llIndex));
    Put64(pHeader + 8, chunk.ullSource + Distance());
    Put32(pHeader + 16, chunk.ulLength);
    Put32(pHeader + kSlotCrcAt[kFirstLayout], SlotHeaderCrc(pHeader));
}

// Nothing but the record's start lies behind the old end, and the old first
// bytes are still there: the write stopped in its record. The current layout
// writes the record into a page of its own with the file's new length, so
// its start can be there with the rest of the page still zero.
bool CWriteJournal::CheckUnstarted(CJournalSource& source, ULONGLONG ullFileSize, ULONGLONG ullAt) const
{
    const ULONGLONG ullLast = m_ulVersion == kFirstLayout ? ullAt + kRecordSize - 1 : ullAt + kRecordSize;
    if (ullFileSize <= ullAt || ullFileSize > ullLast || !RangeIsZero(source, m_ullOldSize, ullAt))
        return false;
    BYTE head[kTagSize];
    return ReadOldHead(source, head) && Crc32(0, head, OldHeadLength()) == m_ulHeadCrc;
}

// ---- Progress ----

CWriteJournal::Place CWriteJournal::PlaceOf(ULONGLONG ullIndex) const
{
    const LONGLONG k = static_cast<LONGLONG>(ullIndex);
    if (k > m_llNewest)
        return kAtSource;
    if (k == m_llNewest)
        return m_newestPlace;
    return k == m_llNewest - 1 ? m_previousPlace : kAtDestination;
}

ULONGLONG CWriteJournal::FirstChunkToMove() const
{
    if (m_llNewest < 0)
        return 0;
    return static_cast<ULONGLONG>(m_llNewest) + (m_newestPlace == kAtSource ? 0 : 1);
}

// ---- Writing ----

bool CWriteJournal::WriteRecord(CStorage& storage, BYTE* pBuffer, DWORD ulBufferSize)
{
    if (!ReadOldHead(storage, m_abyOldHead))
        return false;
    m_ulHeadCrc = Crc32(0, m_abyOldHead, OldHeadLength());
    // With nothing else to tell, a journal whose slots never went out whole
    // is one whose first source is still as it was.
    m_ulFirstChunkCrc = 0;
    if (HasSlots()) {
        const Chunk first = ChunkAt(0);
        if (!RangeCrc(storage, first.ullSource, first.ulLength, pBuffer, ulBufferSize, &m_ulFirstChunkCrc))
            return false;
    }
    BYTE record[kRecordSize];
    Encode(record);
    m_ulRecordCrc = Get32(record + kRecordCrcAt);
    m_ulChainCrc = 0;
    if (!storage.Write(RecordOffset(), record, kRecordSize))
        return false;
    m_bWritten = true;
    return true;
}

bool CWriteJournal::Claim(CStorage& storage, BYTE* pBuffer, DWORD ulBufferSize)
{
    memset(pBuffer, 0, ulBufferSize);
    const ULONGLONG ullRecordAt = RecordOffset();
    for (ULONGLONG ullAt = m_ullOldSize; ullAt < ullRecordAt;) {
        const DWORD ulPart = Smaller(ullRecordAt - ullAt, ulBufferSize);
        if (!storage.Write(ullAt, pBuffer, ulPart))
            return false;
        ullAt += ulPart;
    }
    return true;
}

bool CWriteJournal::Begin(CStorage& storage, BYTE* pBuffer, DWORD ulBufferSize)
{
    return WriteRecord(storage, pBuffer, ulBufferSize) && storage.Flush() && Claim(storage, pBuffer, ulBufferSize);
}

bool CWriteJournal::WriteSlot(CStorage& storage, ULONGLONG ullIndex, BYTE* pBuffer)
{
    const DWORD ulLength = ChunkAt(ullIndex).ulLength;
    BYTE* pData = pBuffer + kSlotHeaderSize;
    if (m_ulVersion == kFirstLayout) {
        BYTE header[kSlotHeaderSize];
        FirstLayoutSlotHeader(static_cast<LONGLONG>(ullIndex), header);
        return storage.Write(SlotDataOffset(ullIndex), pData, ulLength) &&
            storage.Write(SlotOffset(ullIndex), header, sizeof header);
    }
    // The record holds the first chunk's CRC already, of these same bytes.
    const unsigned long ulCrc = ullIndex == 0 ? m_ulFirstChunkCrc : Crc32(0, pData, ulLength);
    memset(pBuffer, 0, kSlotHeaderSize);
    memcpy(pBuffer, kSlotMagic, sizeof kSlotMagic);
    Put32(pBuffer + 4, static_cast<unsigned long>(ullIndex));
    Put64(pBuffer + 8, ChunkAt(ullIndex).ullSource + Distance());
    Put32(pBuffer + 16, ulLength);
    Put32(pBuffer + kSlotDataCrcAt, ulCrc);
    Put32(pBuffer + kSlotPreviousCrcAt, m_ulChainCrc);
    Put32(pBuffer + kSlotCrcAt[kLayout], SlotHeaderCrc(pBuffer));
    if (!storage.Write(SlotOffset(ullIndex), pBuffer, kSlotHeaderSize + ulLength))
        return false;
    m_ulChainCrc = ulCrc;
    return true;
}

bool CWriteJournal::ReplaySlots(CStorage& storage, BYTE* pBuffer, bool* pbAny) const
{
    *pbAny = false;
    for (LONGLONG k = m_llNewest - 1; k <= m_llNewest; ++k) {
        if (k < 0 || PlaceOf(static_cast<ULONGLONG>(k)) != kInSlot)
            continue;
        const Chunk chunk = ChunkAt(static_cast<ULONGLONG>(k));
        if (!storage.ReadAt(SlotDataOffset(static_cast<ULONGLONG>(k)), pBuffer, chunk.ulLength) ||
            !storage.Write(chunk.ullSource + Distance(), pBuffer, chunk.ulLength))
            return false;
        *pbAny = true;
    }
    return true;
}

bool CWriteJournal::Cut(CStorage& storage) const
{
    return storage.SetEnd(m_ullNewSize);
}

bool CWriteJournal::CutBack(CStorage& storage) const
{
    return storage.SetEnd(m_ullOldSize);
}
