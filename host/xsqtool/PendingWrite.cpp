#include "PendingWrite.h"
#include "WinHandles.h"

CWriteJournal::State FindPendingWrite(const std::wstring& path, CWriteJournal* pJournal)
{
    // Shared both ways, so a plug-in that holds the file is not disturbed.
    win::CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    CWriteJournal journal;
    const CWriteJournal::State state = file.IsValid() ? journal.Find(file.Get()) : CWriteJournal::kNone;
    if (pJournal)
        *pJournal = journal;
    return state;
}
