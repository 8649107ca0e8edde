// Moving a block of the file in place, chunk by chunk, with or without the
// journal that makes the move recoverable.
#include "XsqFile.h"
#include "XsqFileParts.h"
#include "ErrorRecord.h"
#include "FileIo.h"
#include "FileLengthRestorer.h"
#include <cstring>
#include <memory>
#include <new>

using namespace XsqFileParts;

HRESULT CXsqFile::MoveDataBlock(HANDLE hFile, ULONGLONG ullSource, ULONGLONG ullLength, LONGLONG llDistance,
    CWriteJournal* pJournal)
{
    ZEL_FUNCTION(L"CXsqFile::MoveDataBlock");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        if (hFile == INVALID_HANDLE_VALUE) ZEL_FAIL(E_INVALIDARG, L"Invalid handle value was specified.");
        if (llDistance == 0 || ullLength == 0)
            return;
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kMoveChunkSize]);
        if (!buffer) ZEL_FAIL(E_OUTOFMEMORY, L"Memory could not be allocated. [%d]", kMoveChunkSize);
        const bool bTowardsEnd = llDistance > 0;

        // Growing: claim the new length first by writing past the end, so that
        // a full disk fails before any existing byte has been overwritten and
        // the file can be put back as it was. A block that does not lie inside
        // the file is left to fail at its first read, before any write.
        ULONGLONG ullOldSize = 0;
        if (bTowardsEnd && !QueryFileSize(hFile, &ullOldSize)) ZEL_FAIL_WIN32(E_FAIL, L"::GetFileSizeEx() failed. [0x%08X]");
        const ULONGLONG ullNewEnd = ullSource + ullLength + static_cast<ULONGLONG>(llDistance);
        CFileLengthRestorer restorer(hFile, ullOldSize);
        if (pJournal && !pJournal->IsWritten()) {
            // The journal claims the new length and its own room behind it.
            restorer.Arm();
            if (!pJournal->Begin(hFile, buffer.get(), kMoveChunkSize)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
            if (!FlushFileBuffers(hFile)) ZEL_FAIL_WIN32(E_FAIL, L"::FlushFileBuffers() failed. [0x%08X]");
        } else if (!pJournal && bTowardsEnd && ullSource + ullLength <= ullOldSize && ullNewEnd > ullOldSize) {
            restorer.Arm();
            memset(buffer.get(), 0, kMoveChunkSize);
            if (!SeekTo(hFile, ullOldSize)) ZEL_FAIL_WIN32(E_FAIL, L"::SetFilePointerEx() failed. [0x%08X]");
            for (ULONGLONG ullAt = ullOldSize; ullAt < ullNewEnd;) {
                const DWORD ulChunk = static_cast<DWORD>(ullNewEnd - ullAt < kMoveChunkSize ? ullNewEnd - ullAt : kMoveChunkSize);
                if (!WriteAll(hFile, buffer.get(), ulChunk)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
                ullAt += ulChunk;
            }
        }

        // Copying from the far end first keeps an overlapping move correct. A
        // journal that was found on the file says where the move goes on.
        const ULONGLONG ullFirst = pJournal ? pJournal->FirstChunkToMove() * kMoveChunkSize : 0;
        for (ULONGLONG ullDone = ullFirst; ullDone < ullLength;) {
            const DWORD ulChunk = static_cast<DWORD>(ullLength - ullDone < kMoveChunkSize ? ullLength - ullDone : kMoveChunkSize);
            const ULONGLONG ullFrom = bTowardsEnd ? ullSource + ullLength - ullDone - ulChunk : ullSource + ullDone;
            DWORD ulRead = 0;
            if (!SeekTo(hFile, ullFrom)) ZEL_FAIL_WIN32(E_FAIL, L"::SetFilePointerEx() failed. [0x%08X]");
            if (!::ReadFile(hFile, buffer.get(), ulChunk, &ulRead, nullptr)) ZEL_FAIL_WIN32(E_FAIL, L"::ReadFile() failed. [0x%08X]");
            if (ulRead != ulChunk) ZEL_FAIL(E_FAIL, L"Read size was unexpected. [%d]", ulRead);
            // The destination overlaps the chunk's own source: keep it first.
            if (pJournal && !pJournal->WriteSlot(hFile, ullDone / kMoveChunkSize, buffer.get())) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
            if (!SeekTo(hFile, ullFrom + static_cast<ULONGLONG>(llDistance))) ZEL_FAIL_WIN32(E_FAIL, L"::SetFilePointerEx() failed. [0x%08X]");
            // From the first write on, bytes of the file get overwritten.
            restorer.Disarm();
            if (pJournal)
                pJournal->Commit();
            if (!WriteAll(hFile, buffer.get(), ulChunk)) ZEL_FAIL_WIN32(E_FAIL, L"::WriteFile() failed. [0x%08X]");
            ullDone += ulChunk;
        }
    });
}
