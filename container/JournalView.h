// A file with a pending write, read as the finished write will leave it,
// without writing: the new tag from the journal's record, every other byte
// from wherever the move has left it (still at its source, in the slot of
// the chunk last saved, or at its destination). For an unstarted write, the
// file as it was.
#pragma once
#include "ByteSource.h"
#include "WriteJournal.h"

class CJournalView : public CByteSource {
public:
    CJournalView(CStorage& storage, const CWriteJournal& journal, CWriteJournal::State state)
        : m_storage(storage), m_journal(journal), m_state(state)
    {
    }

    // The size the file will have.
    ULONGLONG Size() const { return m_state == CWriteJournal::kUnstarted ? m_journal.OldSize() : m_journal.NewSize(); }
    const CWriteJournal& Journal() const { return m_journal; }
    CWriteJournal::State State() const { return m_state; }

    bool SeekTo(unsigned long ulOffset) override;
    bool Read(void* pData, DWORD ulSize, DWORD* pulRead) override;

private:
    // Reads the run of bytes at `ullAt` that lies in one place; answers its length, 0 on failure.
    DWORD ReadRun(ULONGLONG ullAt, BYTE* pOut, DWORD ulMax) const;

    CStorage& m_storage;
    CWriteJournal m_journal;
    CWriteJournal::State m_state;
    ULONGLONG m_ullPosition = 0;
};
