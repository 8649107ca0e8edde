// Moving a block of the file in place, chunk by chunk, with or without the
// journal that makes the move recoverable.
#include "XsqFile.h"
#include "XsqFileParts.h"
#include "ErrorRecord.h"
#include "FileLengthRestorer.h"
#include <cstring>
#include <memory>
#include <new>

using namespace XsqFileParts;

HRESULT CXsqFile::MoveDataBlock(HANDLE hFile, ULONGLONG ullSource, ULONGLONG ullLength, LONGLONG llDistance,
    CWriteJournal* pJournal)
{
    CFileStorage storage(hFile);
    return MoveDataBlockOn(hFile == INVALID_HANDLE_VALUE ? nullptr : &storage, ullSource, ullLength, llDistance, pJournal);
}

HRESULT CXsqFile::MoveDataBlockOn(CStorage* pStorage, ULONGLONG ullSource, ULONGLONG ullLength, LONGLONG llDistance,
    CWriteJournal* pJournal)
{
    ZEL_FUNCTION(L"CXsqFile::MoveDataBlock");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        if (!pStorage) ZEL_FAIL(E_INVALIDARG, L"Invalid handle value was specified.");
        CStorage& storage = *pStorage;
        if (llDistance == 0 || ullLength == 0)
            return;
        if (pJournal) {
            MoveThroughJournal(storage, *pJournal);
            return;
        }
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kMoveChunkSize]);
        if (!buffer) ZEL_FAIL(E_OUTOFMEMORY, L"Memory could not be allocated. [%d]", kMoveChunkSize);
        const bool bTowardsEnd = llDistance > 0;

        // Growing: claim the new length first by writing past the end, so that
        // a full disk fails before any existing byte has been overwritten and
        // the file can be put back as it was. A block that does not lie inside
        // the file is left to fail at its first read, before any write.
        ULONGLONG ullOldSize = 0;
        if (bTowardsEnd && !storage.Size(&ullOldSize)) ZEL_FAIL_WIN32(E_FAIL, L"::GetFileSizeEx() failed. [0x%08X]");
        const ULONGLONG ullNewEnd = ullSource + ullLength + static_cast<ULONGLONG>(llDistance);
        CFileLengthRestorer restorer(storage, ullOldSize);
        if (bTowardsEnd && ullSource + ullLength <= ullOldSize && ullNewEnd > ullOldSize) {
            restorer.Arm();
            memset(buffer.get(), 0, kMoveChunkSize);
            for (ULONGLONG ullAt = ullOldSize; ullAt < ullNewEnd;) {
                const DWORD ulChunk = static_cast<DWORD>(ullNewEnd - ullAt < kMoveChunkSize ? ullNewEnd - ullAt : kMoveChunkSize);
                if (!storage.Write(ullAt, buffer.get(), ulChunk)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
                ullAt += ulChunk;
            }
        }

        // Copying from the far end first keeps an overlapping move correct.
        for (ULONGLONG ullDone = 0; ullDone < ullLength;) {
            const DWORD ulChunk = static_cast<DWORD>(ullLength - ullDone < kMoveChunkSize ? ullLength - ullDone : kMoveChunkSize);
            const ULONGLONG ullFrom = bTowardsEnd ? ullSource + ullLength - ullDone - ulChunk : ullSource + ullDone;
            ReadChunk(storage, ullFrom, buffer.get(), ulChunk);
            // From the first write on, bytes of the file get overwritten.
            restorer.Disarm();
            if (!storage.Write(ullFrom + static_cast<ULONGLONG>(llDistance), buffer.get(), ulChunk)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
            ullDone += ulChunk;
        }
    });
}

void CXsqFile::ClaimJournal(CStorage& storage, CWriteJournal& journal, BYTE* pBuffer, DWORD ulBufferSize)
{
    ZEL_FUNCTION(L"CXsqFile::MoveDataBlock");
    for (;;) {
        const bool bRecord = journal.WriteRecord(storage, pBuffer, ulBufferSize);
        // The record is on disk before any zero of the claim can be: a file
        // found with zeros behind its old end always has the record to match.
        if (bRecord && !storage.Flush()) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
        if (bRecord && journal.Claim(storage, pBuffer, ulBufferSize))
            return;
        const DWORD dwError = GetLastError();
        // A nearly full disk gets a smaller journal: slower, as safe. The
        // room the larger one took goes back first.
        if (!IsDiskFull(dwError) || !journal.Shrink()) {
            SetLastError(dwError);
            ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
        }
        if (!storage.SetEnd(journal.OldSize())) ZEL_FAIL_WIN32(E_FAIL, L"::SetEndOfFile() failed. [0x%08X]");
    }
}

void CXsqFile::MoveThroughJournal(CStorage& storage, CWriteJournal& journal)
{
    ZEL_FUNCTION(L"CXsqFile::MoveDataBlock");
    const bool bNew = !journal.IsWritten();
    // Memory is taken before the disk: a journal that cannot have its
    // buffer gets a smaller one, as on a nearly full disk.
    std::unique_ptr<BYTE[]> buffer;
    DWORD ulBufferSize = 0;
    for (;;) {
        ulBufferSize = journal.MoveBufferSize();
        buffer.reset(new (std::nothrow) BYTE[ulBufferSize]);
        if (buffer)
            break;
        if (!bNew || !journal.Shrink()) ZEL_FAIL(E_OUTOFMEMORY, L"Memory could not be allocated. [%d]", ulBufferSize);
    }
    // Until the first existing byte is overwritten, a failure cuts the file
    // back to its old size.
    CFileLengthRestorer restorer(storage, journal.OldSize());
    if (!journal.IsCommitted())
        restorer.Arm();
    if (bNew)
        ClaimJournal(storage, journal, buffer.get(), ulBufferSize);
    else if (journal.NothingMoved() && !journal.Claim(storage, buffer.get(), ulBufferSize))
        ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");

    // From the far end, chunk by chunk: each is kept in its slot, which is
    // on disk before the chunk goes to its destination.
    const LONGLONG llDistance = static_cast<LONGLONG>(journal.Distance());
    BYTE* pData = buffer.get() + CWriteJournal::kSlotHeaderSize;
    for (ULONGLONG k = journal.FirstChunkToMove(); k < journal.ChunkCount(); ++k) {
        const CWriteJournal::Chunk chunk = journal.ChunkAt(k);
        ReadChunk(storage, chunk.ullSource, pData, chunk.ulLength);
        // The destination overlaps the chunk's own source: keep it first.
        if (!journal.WriteSlot(storage, k, buffer.get())) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
        if (journal.FlushesEachSlot() && !storage.Flush()) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
        restorer.Disarm();
        journal.Commit();
        if (!storage.Write(chunk.ullSource + static_cast<ULONGLONG>(llDistance), pData, chunk.ulLength)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
    }
}

void CXsqFile::ReadChunk(CStorage& storage, ULONGLONG ullFrom, BYTE* pData, DWORD ulLength)
{
    ZEL_FUNCTION(L"CXsqFile::MoveDataBlock");
    DWORD ulRead = 0;
    if (!storage.Read(ullFrom, pData, ulLength, &ulRead)) ZEL_FAIL_WIN32(E_FAIL, L"::ReadFile() failed. [0x%08X]");
    if (ulRead != ulLength) ZEL_FAIL(E_FAIL, L"Read size was unexpected. [%d]", ulRead);
}
