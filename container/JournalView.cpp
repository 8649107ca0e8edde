/*
 * Read splits a request into runs, and ReadRun maps each run's final offset to the one place that
 * holds its bytes now. The position advances by each run, so the next one may come from elsewhere.
 */
#include "JournalView.h"
#include <cstring>

namespace {

DWORD Smaller(ULONGLONG a, DWORD b)
{
    return a < b ? static_cast<DWORD>(a) : b;
}

} // namespace

bool CJournalView::SeekTo(unsigned long ulOffset)
{
    m_ullPosition = ulOffset;
    return true;
}

bool CJournalView::Read(void* pData, DWORD ulSize, DWORD* pulRead)
{
    BYTE* pOut = static_cast<BYTE*>(pData);
    *pulRead = 0;
    while (*pulRead < ulSize && m_ullPosition < Size()) {
        const DWORD ulRun = ReadRun(m_ullPosition, pOut + *pulRead, Smaller(Size() - m_ullPosition, ulSize - *pulRead));
        // Only bytes below Size() are asked for, so 0 means failure, not the end.
        if (ulRun == 0)
            return false;
        *pulRead += ulRun;
        m_ullPosition += ulRun;
    }
    return true;
}

DWORD CJournalView::ReadRun(ULONGLONG ullAt, BYTE* pOut, DWORD ulMax) const
{
    const CWriteJournal& j = m_journal;
    if (m_state == CWriteJournal::kPending && ullAt < CWriteJournal::kTagSize) {
        // Stops at the tag's end: 100 bytes asked at 1000 give 24.
        const DWORD ulRun = Smaller(CWriteJournal::kTagSize - ullAt, ulMax);
        memcpy(pOut, j.NewTag() + ullAt, ulRun);
        return ulRun;
    }
    // Bytes that stay where they are: an unstarted write, or one that moves nothing.
    ULONGLONG ullFrom = ullAt;
    DWORD ulRun = ulMax;
    if (m_state == CWriteJournal::kPending && j.HasSlots()) {
        // The old place of this byte, and the chunk that carries it.
        const ULONGLONG ullOld = ullAt - j.Distance();
        const ULONGLONG ullIndex = j.ChunkOf(ullOld);
        const CWriteJournal::Chunk chunk = j.ChunkAt(ullIndex);
        // The run ends with its chunk, as the next chunk may lie elsewhere.
        ulRun = Smaller(chunk.ullSource + chunk.ulLength - ullOld, ulMax);
        switch (j.PlaceOf(ullIndex)) {
        case CWriteJournal::kAtSource:
            ullFrom = ullOld;
            break;
        case CWriteJournal::kInSlot:
            // Slot data begins with the chunk's first byte, so the offset within the chunk carries
            // over.
            ullFrom = j.SlotDataOffset(ullIndex) + (ullOld - chunk.ullSource);
            break;
        case CWriteJournal::kAtDestination:
            break;
        }
    }
    return m_storage.ReadAt(ullFrom, pOut, ulRun) ? ulRun : 0;
}
