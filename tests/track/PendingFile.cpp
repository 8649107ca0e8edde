/*
 * Builds one tag write in three states: the bytes before it, the bytes it should make, and what is
 * on disk once only its journal has been claimed.
 */
#include "PendingFile.h"
#include "FileStorage.h"
#include "TestDir.h"
#include "WinHandles.h"
#include "WriteJournal.h"
#include <gtest/gtest.h>

PendingFile MakePendingFile(const std::wstring& path, const CXsqBuilder& old, const std::string& newTitle)
{
    PendingFile file;
    file.before = old.Build();
    const CXsqBuilder::Bytes tag =
        CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", newTitle)).PadTagTo(CWriteJournal::kTagSize).Tag();
    file.finished = tag;
    file.finished.insert(file.finished.end(), file.before.begin() + old.TagTotalSize(), file.before.end());

    WriteAllBytes(path, file.before);
    {
        win::CFileHandle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        CWriteJournal journal(file.before.size(), static_cast<unsigned long>(old.TagTotalSize()), tag.data());
        BYTE buffer[CWriteJournal::kTagSize];
        CFileStorage storage(handle.Get());
        EXPECT_TRUE(handle.IsValid() && journal.Begin(storage, buffer, sizeof buffer)) << "cannot claim a journal";
    }
    // The handle above was opened with share mode 0, so its scope has to end before the path can
    // be opened again here.
    file.pending = ReadAllBytes(path);
    return file;
}
