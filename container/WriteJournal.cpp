#include "WriteJournal.h"
#include "Crc32.h"
#include "FileIo.h"
#include <cstring>

namespace {

// Record, little-endian:
//   0 magic (8)          8 version (4)      12 old tag size (4)
//  16 old size (8)      24 new size (8)     32 CRC of the old first 1024 bytes (4)
//  36 CRC of bytes 0-35 (4)                 40 zero (24)
//  64 new tag (1024)  1088 old first 1024 bytes (1024)  2112 CRC of bytes 0-2111 (4)
// Slot header:
//   0 magic (4)   4 chunk index (4)   8 destination (8)  16 length (4)
//  20 zero (4)   24 CRC of the record CRC and bytes 0-23 (4)   28 zero (4)
// A slot's data is written before its header: a header that is there (and
// whole, by its checksum) stands for data that went out in full before it.
// Every byte of both headers is known from the progress alone, so anything
// else found there (damage, another program's bytes) leaves the file alone;
// the one thing a cut-off write can leave is a header begun over the one it
// replaces.
const BYTE kRecordMagic[8] = {'X', 'S', 'Q', 'J', 'R', 'N', 'L', 0x1A};
const BYTE kSlotMagic[4] = {'X', 'S', 'Q', 'S'};
const unsigned long kVersion = 1;
const unsigned long kMinTagSize = 10;
// The writer refuses files whose size does not fit 32 bits.
const ULONGLONG kSizeCap = 0xFFFFFFFF;

const size_t kTagAt = 64;
const size_t kPrefixCrcAt = 36;
const size_t kOldHeadAt = kTagAt + CWriteJournal::kTagSize;
const size_t kRecordCrcAt = kOldHeadAt + CWriteJournal::kTagSize;
const size_t kSlotCrcAt = 24;
// Reads while checking a journal go through this much stack.
const DWORD kScratchSize = 4096;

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

} // namespace

CWriteJournal::CWriteJournal(ULONGLONG ullOldSize, unsigned long ulOldTagSize, const BYTE* pNewTag)
    : m_ullOldSize(ullOldSize), m_ullNewSize(ullOldSize + kTagSize - ulOldTagSize), m_ulOldTagSize(ulOldTagSize)
{
    memcpy(m_abyTag, pNewTag, kTagSize);
}

ULONGLONG CWriteJournal::ChunkCount() const
{
    return HasSlots() ? (MoveLength() + kChunkSize - 1) / kChunkSize : 0;
}

CWriteJournal::Chunk CWriteJournal::ChunkAt(ULONGLONG ullIndex) const
{
    const ULONGLONG ullDone = ullIndex * kChunkSize;
    const ULONGLONG ullLeft = MoveLength() - ullDone;
    Chunk chunk;
    chunk.ulLength = static_cast<DWORD>(ullLeft < kChunkSize ? ullLeft : kChunkSize);
    chunk.ullSource = m_ulOldTagSize + ullLeft - chunk.ulLength;
    return chunk;
}

ULONGLONG CWriteJournal::SlotDataSize() const
{
    return MoveLength() < kChunkSize ? MoveLength() : kChunkSize;
}

ULONGLONG CWriteJournal::SlotOffset(ULONGLONG ullIndex) const
{
    return m_ullNewSize + (ullIndex % 2) * (kSlotHeaderSize + SlotDataSize());
}

ULONGLONG CWriteJournal::RecordOffset() const
{
    return m_ullNewSize + (HasSlots() ? 2 * (kSlotHeaderSize + SlotDataSize()) : 0);
}

void CWriteJournal::Encode(BYTE* pRecord) const
{
    memset(pRecord, 0, kRecordSize);
    memcpy(pRecord, kRecordMagic, sizeof kRecordMagic);
    Put32(pRecord + 8, kVersion);
    Put32(pRecord + 12, m_ulOldTagSize);
    Put64(pRecord + 16, m_ullOldSize);
    Put64(pRecord + 24, m_ullNewSize);
    Put32(pRecord + 32, m_ulHeadCrc);
    Put32(pRecord + kPrefixCrcAt, Crc32(0, pRecord, kPrefixCrcAt));
    memcpy(pRecord + kTagAt, m_abyTag, kTagSize);
    memcpy(pRecord + kOldHeadAt, m_abyOldHead, kTagSize);
    Put32(pRecord + kRecordCrcAt, Crc32(0, pRecord, kRecordCrcAt));
}

// The sizes alone must describe a write this writer makes.
bool CWriteJournal::DecodePrefix(const BYTE* pRecord)
{
    if (memcmp(pRecord, kRecordMagic, sizeof kRecordMagic) != 0 || Get32(pRecord + 8) != kVersion ||
        Get32(pRecord + kPrefixCrcAt) != Crc32(0, pRecord, kPrefixCrcAt))
        return false;
    m_ulOldTagSize = Get32(pRecord + 12);
    m_ullOldSize = Get64(pRecord + 16);
    m_ullNewSize = Get64(pRecord + 24);
    m_ulHeadCrc = Get32(pRecord + 32);
    return m_ulOldTagSize >= kMinTagSize && m_ulOldTagSize <= kTagSize && m_ullOldSize >= m_ulOldTagSize &&
        m_ullOldSize < kSizeCap && m_ullNewSize == m_ullOldSize + (kTagSize - m_ulOldTagSize);
}

bool CWriteJournal::DecodeRecord(const BYTE* pRecord)
{
    if (!DecodePrefix(pRecord) || !AllZero(pRecord + 40, kTagAt - 40))
        return false;
    m_ulRecordCrc = Get32(pRecord + kRecordCrcAt);
    if (m_ulRecordCrc != Crc32(0, pRecord, kRecordCrcAt))
        return false;
    memcpy(m_abyTag, pRecord + kTagAt, kTagSize);
    memcpy(m_abyOldHead, pRecord + kOldHeadAt, kTagSize);
    return Crc32(0, m_abyOldHead, OldHeadLength()) == m_ulHeadCrc;
}

CWriteJournal::State CWriteJournal::Find(HANDLE hFile)
{
    return FindIn(hFile, Assumed());
}

CWriteJournal::State CWriteJournal::FindAfterWrite(HANDLE hFile, const BYTE* pNewTag, unsigned long ulOldTagSize)
{
    return FindIn(hFile, Assumed{pNewTag, kTagSize - ulOldTagSize});
}

CWriteJournal::State CWriteJournal::FindIn(HANDLE hFile, const Assumed& assumed)
{
    *this = CWriteJournal();
    m_assumed = assumed;
    const State state = Look(hFile);
    // What is found is the file's: later reads (a repair) read the file.
    m_assumed = Assumed();
    return state;
}

CWriteJournal::State CWriteJournal::Look(HANDLE hFile)
{
    const Assumed assumed = m_assumed;
    ULONGLONG ullSize = 0;
    if (!FileSize(hFile, &ullSize))
        return kNone;
    const DWORD ulTail = static_cast<DWORD>(ullSize < kRecordSize ? ullSize : kRecordSize);
    const ULONGLONG ullTailAt = ullSize - ulTail;
    BYTE tail[kRecordSize];
    if (ulTail < kRecordPrefixSize || !ReadFileAt(hFile, ullTailAt, tail, ulTail))
        return kNone;

    // A complete record stands exactly at the end, at the offset its own
    // sizes give.
    if (ulTail == kRecordSize && DecodeRecord(tail) && RecordOffset() == ullTailAt && CheckPending(hFile, ullSize)) {
        m_bWritten = true;
        m_bCommitted = true;
        return kPending;
    }
    // A record cut off in the middle: only its start is there.
    for (DWORD i = 1; i + kRecordPrefixSize <= ulTail; ++i) {
        if (tail[i] != kRecordMagic[0])
            continue;
        *this = CWriteJournal();
        m_assumed = assumed;
        if (DecodePrefix(tail + i) && RecordOffset() == ullTailAt + i && CheckUnstarted(hFile, ullSize, ullTailAt + i))
            return kUnstarted;
    }
    *this = CWriteJournal();
    return kNone;
}

bool CWriteJournal::FileSize(HANDLE hFile, ULONGLONG* pullSize) const
{
    if (!QueryFileSize(hFile, pullSize))
        return false;
    *pullSize += m_assumed.ullShift;
    return true;
}

// With a write assumed: its tag in front, the rest of the file behind it.
bool CWriteJournal::ReadFileAt(HANDLE hFile, ULONGLONG ullAt, BYTE* pOut, DWORD ulSize) const
{
    if (!m_assumed.pHead)
        return ReadAllAt(hFile, ullAt, pOut, ulSize);
    const DWORD ulHead = ullAt < kTagSize ? static_cast<DWORD>(kTagSize - ullAt < ulSize ? kTagSize - ullAt : ulSize) : 0;
    memcpy(pOut, m_assumed.pHead + ullAt, ulHead);
    return ulHead == ulSize || ReadAllAt(hFile, ullAt + ulHead - m_assumed.ullShift, pOut + ulHead, ulSize - ulHead);
}

bool CWriteJournal::CheckPending(HANDLE hFile, ULONGLONG ullFileSize)
{
    return ullFileSize == PendingSize() && HeadIsOldOrNew(hFile) && (!HasSlots() || CheckSlots(hFile));
}

// The move never reaches the first 1024 bytes: until the tag goes out they
// are the old ones, then the new tag, or the new tag begun over the old. A
// journal that finds anything else there (a later write of the file, which
// carried the record along as data) is not this file's.
bool CWriteJournal::HeadIsOldOrNew(HANDLE hFile) const
{
    BYTE head[kTagSize];
    return ReadHead(hFile, head) && IsCutOffWrite(head, m_abyTag, m_abyOldHead, kTagSize);
}

bool CWriteJournal::ReadHead(HANDLE hFile, BYTE* pHead) const
{
    return ReadFileAt(hFile, 0, pHead, kTagSize);
}

DWORD CWriteJournal::OldHeadLength() const
{
    return static_cast<DWORD>(m_ullOldSize < kTagSize ? m_ullOldSize : kTagSize);
}

// The old first bytes as far as the old file went, zeros behind them.
bool CWriteJournal::ReadOldHead(HANDLE hFile, BYTE* pHead) const
{
    memset(pHead, 0, kTagSize);
    return ReadFileAt(hFile, 0, pHead, OldHeadLength());
}

// The newest whole slot is the progress. Its turn-mate holds the chunk two
// before it, or the next chunk's header begun over that one; before the
// first slot, zeros.
bool CWriteJournal::CheckSlots(HANDLE hFile)
{
    BYTE found[2][kSlotHeaderSize];
    LONGLONG llNewest = -1;
    for (unsigned long ulPosition = 0; ulPosition < 2; ++ulPosition) {
        if (!ReadFileAt(hFile, SlotOffset(ulPosition), found[ulPosition], kSlotHeaderSize))
            return false;
        const ULONGLONG ullIndex = Get32(found[ulPosition] + 4);
        BYTE expected[kSlotHeaderSize];
        if (ullIndex >= ChunkCount() || ullIndex % 2 != ulPosition)
            continue;
        ExpectedSlotHeader(static_cast<LONGLONG>(ullIndex), expected);
        if (memcmp(found[ulPosition], expected, kSlotHeaderSize) == 0 && static_cast<LONGLONG>(ullIndex) > llNewest)
            llNewest = static_cast<LONGLONG>(ullIndex);
    }
    BYTE newest[kSlotHeaderSize];
    BYTE before[kSlotHeaderSize];
    BYTE next[kSlotHeaderSize];
    ExpectedSlotHeader(llNewest, newest);
    ExpectedSlotHeader(llNewest - 1, before);
    const bool bHasNext = static_cast<ULONGLONG>(llNewest + 1) < ChunkCount();
    if (bHasNext)
        ExpectedSlotHeader(llNewest + 1, next);
    // Position of the newest slot (the second one while none is written).
    const unsigned long ulNewestAt = static_cast<unsigned long>((llNewest + 2) % 2);
    if (memcmp(found[ulNewestAt], newest, kSlotHeaderSize) != 0 ||
        !IsCutOffWrite(found[1 - ulNewestAt], bHasNext ? next : nullptr, before, kSlotHeaderSize))
        return false;
    m_bHasSavedChunk = llNewest >= 0;
    m_ullSavedChunk = m_bHasSavedChunk ? static_cast<ULONGLONG>(llNewest) : 0;
    return true;
}

// Nothing but the record's start lies behind the old end, and the old first
// bytes are still there: the write stopped in its first call.
bool CWriteJournal::CheckUnstarted(HANDLE hFile, ULONGLONG ullFileSize, ULONGLONG ullAt) const
{
    if (ullFileSize <= ullAt || ullFileSize >= ullAt + kRecordSize)
        return false;
    BYTE part[kScratchSize];
    for (ULONGLONG ullFrom = m_ullOldSize; ullFrom < ullAt;) {
        const DWORD ulPart = static_cast<DWORD>(ullAt - ullFrom < sizeof part ? ullAt - ullFrom : sizeof part);
        if (!ReadFileAt(hFile, ullFrom, part, ulPart) || !AllZero(part, ulPart))
            return false;
        ullFrom += ulPart;
    }
    BYTE head[kTagSize];
    return ReadOldHead(hFile, head) && Crc32(0, head, OldHeadLength()) == m_ulHeadCrc;
}

// The slot's checksum starts from the record's, so a slot of an earlier
// journal (or zeros) never counts for this one.
unsigned long CWriteJournal::SlotHeaderCrc(const BYTE* pHeader) const
{
    BYTE recordCrc[4];
    Put32(recordCrc, m_ulRecordCrc);
    return Crc32(Crc32(0, recordCrc, sizeof recordCrc), pHeader, kSlotCrcAt);
}

void CWriteJournal::ExpectedSlotHeader(LONGLONG llIndex, BYTE* pHeader) const
{
    memset(pHeader, 0, kSlotHeaderSize);
    if (llIndex < 0)
        return;
    const Chunk chunk = ChunkAt(static_cast<ULONGLONG>(llIndex));
    memcpy(pHeader, kSlotMagic, sizeof kSlotMagic);
    Put32(pHeader + 4, static_cast<unsigned long>(llIndex));
    Put64(pHeader + 8, chunk.ullSource + Distance());
    Put32(pHeader + 16, chunk.ulLength);
    Put32(pHeader + kSlotCrcAt, SlotHeaderCrc(pHeader));
}

bool CWriteJournal::Begin(HANDLE hFile, BYTE* pBuffer, DWORD ulBufferSize)
{
    if (!ReadOldHead(hFile, m_abyOldHead))
        return false;
    m_ulHeadCrc = Crc32(0, m_abyOldHead, OldHeadLength());
    BYTE record[kRecordSize];
    Encode(record);
    m_ulRecordCrc = Get32(record + kRecordCrcAt);
    // Written past the end first: the file reaches its full pending size at
    // once, and everything before the record reads as zeros.
    const ULONGLONG ullRecordAt = RecordOffset();
    if (!WriteAllAt(hFile, ullRecordAt, record, kRecordSize))
        return false;
    m_bWritten = true;
    // Zeros where the sparse gap was, so the room is really taken now.
    memset(pBuffer, 0, ulBufferSize);
    if (!SeekTo(hFile, m_ullOldSize))
        return false;
    for (ULONGLONG ullAt = m_ullOldSize; ullAt < ullRecordAt;) {
        const DWORD ulPart = static_cast<DWORD>(ullRecordAt - ullAt < ulBufferSize ? ullRecordAt - ullAt : ulBufferSize);
        if (!WriteAll(hFile, pBuffer, ulPart))
            return false;
        ullAt += ulPart;
    }
    return true;
}

bool CWriteJournal::WriteSlot(HANDLE hFile, ULONGLONG ullIndex, const BYTE* pData) const
{
    BYTE header[kSlotHeaderSize];
    ExpectedSlotHeader(static_cast<LONGLONG>(ullIndex), header);
    return WriteAllAt(hFile, SlotDataOffset(ullIndex), pData, ChunkAt(ullIndex).ulLength) &&
        WriteAllAt(hFile, SlotOffset(ullIndex), header, sizeof header);
}

bool CWriteJournal::ReplaySavedChunk(HANDLE hFile, BYTE* pBuffer) const
{
    if (!m_bHasSavedChunk)
        return true;
    const Chunk chunk = ChunkAt(m_ullSavedChunk);
    return ReadAllAt(hFile, SlotDataOffset(m_ullSavedChunk), pBuffer, chunk.ulLength) &&
        WriteAllAt(hFile, chunk.ullSource + Distance(), pBuffer, chunk.ulLength);
}

bool CWriteJournal::Cut(HANDLE hFile) const
{
    return CutAt(hFile, m_ullNewSize);
}

bool CWriteJournal::CutBack(HANDLE hFile) const
{
    return CutAt(hFile, m_ullOldSize);
}
