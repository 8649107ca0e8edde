// The tag writer's journal as CXsqFile uses it: claiming a rewrite's record,
// cutting the journal off when a write is done, and, at open, finishing a
// write that was cut off (or reading the file through its journal when it
// cannot be written).
#include "XsqFile.h"
#include "ErrorRecord.h"
#include "FileLengthRestorer.h"
#include "QxdLog.h"
#include <memory>
#include <new>

#define ZEL_SOURCE_FILE L".\\XsqFile"
#define ZEL_LOG_SYSTEM() (GetCurrentQxdLog()->GetLogSystem())

bool CXsqFile::BeginRecordOnly(CStorage& storage, CWriteJournal& journal)
{
    ZEL_FUNCTION(L"CXsqFile::WriteId3Tag");
    CFileLengthRestorer restorer(storage, journal.OldSize());
    restorer.Arm();
    if (!journal.WriteRecord(storage, nullptr, 0)) {
        const DWORD dwError = GetLastError();
        // A full-size tag takes no room of its own: with none for the
        // journal either, it is rewritten in place in one write, as before.
        if (journal.Distance() == 0 && IsDiskFull(dwError)) {
            ZEL_WARN(L"No room for the journal of this write; the tag is rewritten in place. [%s]", m_strPath.c_str());
            return false;
        }
        SetLastError(dwError);
        ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile( ID3 TAG ) failed. [0x%08X]");
    }
    if (!storage.Flush()) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
    restorer.Disarm();
    journal.Commit();
    return true;
}

void CXsqFile::FinishJournal(CStorage& storage, const CWriteJournal& journal)
{
    ZEL_FUNCTION(L"CXsqFile::WriteId3Tag");
    // The finished file is on disk before its journal goes, and the cut is
    // before the write answers: a later write never finds this journal.
    if (!storage.Flush()) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
    if (!journal.Cut(storage)) ZEL_FAIL_WIN32(E_FAIL, L"::SetEndOfFile() failed. [0x%08X]");
    if (!storage.Flush()) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
}

HRESULT CXsqFile::CompletePendingWrite(CStorage& storage, const CWriteJournal& found, CWriteJournal::State state,
    bool* pbPutBack)
{
    ZEL_FUNCTION(L"CXsqFile::Open");
    HRESULT hr = S_OK;
    *pbPutBack = state == CWriteJournal::kUnstarted;
    try {
        if (state == CWriteJournal::kUnstarted) {
            if (!found.CutBack(storage)) ZEL_FAIL_WIN32(E_FAIL, L"::SetEndOfFile() failed. [0x%08X]");
            if (!storage.Flush()) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
            return S_OK;
        }
        // Always forwards: the chunks kept in slots again (their destinations
        // may be torn), on disk before a slot is reused; then the rest of the
        // move, the tag, and the cut.
        CWriteJournal journal(found);
        if (journal.HasSlots() && !journal.NothingMoved()) {
            std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[journal.MoveBufferSize()]);
            if (!buffer) ZEL_FAIL(E_OUTOFMEMORY, L"Memory could not be allocated. [%d]", journal.MoveBufferSize());
            bool bReplayed = false;
            if (!journal.ReplaySlots(storage, buffer.get(), &bReplayed)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
            if (bReplayed && journal.FlushesEachSlot() && !storage.Flush()) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
        }
        if (journal.HasSlots()) {
            hr = MoveDataBlockOn(&storage, journal.OldTagSize(), journal.MoveLength(),
                static_cast<LONGLONG>(journal.Distance()), &journal);
            // Nothing was overwritten and the file is back as it was: the
            // room the move needs is not there.
            ULONGLONG ullSize = 0;
            if (FAILED(hr) && !journal.IsCommitted() && storage.Size(&ullSize) && ullSize == journal.OldSize()) {
                *pbPutBack = true;
                return S_OK;
            }
            if (FAILED(hr)) ZEL_FAIL(hr, L"::MoveDataBlock() failed. [0x%08X]", hr);
        }
        if (!storage.Write(0, journal.NewTag(), kWrittenTagSize)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile( ID3 TAG ) failed. [0x%08X]");
        FinishJournal(storage, journal);
    } catch (const win::CRaisedResult& raised) {
        hr = raised.Result();
    }
    return hr;
}

HRESULT CXsqFile::CompleteOnFile(bool bReadOnly, const CWriteJournal& found, CWriteJournal::State state,
    bool* pbPutBack)
{
    ZEL_FUNCTION(L"CXsqFile::Open");
    const wchar_t* pszPath = m_strPath.c_str();
    if (!bReadOnly)
        return CompletePendingWrite(m_fileStorage, found, state, pbPutBack);
    // A read-only open finishes the write through a handle of its own; its
    // read handle, which shares reading only, goes first.
    TakeHandle(INVALID_HANDLE_VALUE);
    CFileHandle writer(CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    CFileStorage writerStorage(writer.Get());
    const HRESULT hr = writer.IsValid() ? CompletePendingWrite(writerStorage, found, state, pbPutBack) : ZelWin32Result();
    writer.Reset();
    TakeHandle(CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_hFile.IsValid()) ZEL_FAIL_WIN32(E_UNEXPECTED, L"::CreateFile( %s ) failed. [0x%08X]", pszPath);
    return hr;
}

void CXsqFile::ResolvePendingWrite(bool bReadOnly, PendingWrite pending)
{
    ZEL_FUNCTION(L"CXsqFile::Open");
    CWriteJournal journal;
    CWriteJournal::State state = journal.Find(Storage());
    if (state == CWriteJournal::kNone)
        return;
    const wchar_t* pszPath = m_strPath.c_str();
    const bool bOnFile = m_pStorage == &m_fileStorage;
    // A file marked read-only is never changed, not even to finish a write;
    // nor is a storage opened read-only.
    const DWORD dwAttributes = bOnFile ? GetFileAttributesW(pszPath) : 0;
    const bool bMayWrite = pending == kCompletePendingWrite && dwAttributes != INVALID_FILE_ATTRIBUTES &&
        !(dwAttributes & FILE_ATTRIBUTE_READONLY) && (bOnFile || !bReadOnly);
    HRESULT hr = bOnFile ? HRESULT_FROM_WIN32(ERROR_FILE_READ_ONLY) : E_ACCESSDENIED;
    if (bMayWrite) {
        bool bPutBack = false;
        hr = bOnFile ? CompleteOnFile(bReadOnly, journal, state, &bPutBack) :
                       CompletePendingWrite(Storage(), journal, state, &bPutBack);
        if (SUCCEEDED(hr)) {
            if (bPutBack)
                ZEL_WARN(L"An interrupted write had not begun; the file was put back as it was. [%s]", pszPath);
            else
                ZEL_WARN(L"An interrupted write was completed. [%s]", pszPath);
            return;
        }
        // A read-write open must not hand out a file it could not mend.
        if (!bReadOnly) ZEL_FAIL(hr, L"An interrupted write could not be completed. [%s] [0x%08X]", pszPath, hr);
        // The attempt may have moved the write on: look again.
        state = journal.Find(Storage());
        if (state == CWriteJournal::kNone)
            return;
    }
    // Old or new values, never a mix: read the file as the write leaves it.
    m_pView.reset(new CJournalView(Storage(), journal, state));
    if (pending == kCompletePendingWrite) ZEL_WARN(L"An interrupted write could not be completed; the file reads as the write leaves it. [%s] [0x%08X]", pszPath, hr);
}
