// xsqtool repair: opens each file read-write through the plug-in, which
// finishes a write that was cut off. Whether there was one is read from the
// file's end before the open (the plug-in itself only records it in the
// error log); whether it is gone, and which way it went, after: a write that
// had moved nothing is put back when the disk has no room to finish it.
#include "Commands.h"
#include "EachFile.h"
#include "OpenForWriting.h"
#include "PendingWrite.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "ZelXsqDefs.h"

namespace {

// What the open did, by what the file held before it.
const wchar_t* const kOutcomes[] = {
    L"nothing to do",                                 // CWriteJournal::kNone
    L"completed an interrupted write",                // kPending
    L"undid an interrupted write that had not begun", // kUnstarted: cut back to the file as it was
};
static_assert(CWriteJournal::kNone == 0 && CWriteJournal::kPending == 1 && CWriteJournal::kUnstarted == 2,
    "kOutcomes is indexed by the state");

} // namespace

int RunRepair(ToolContext& context, const std::vector<std::wstring>& args)
{
    return RunOnEachFile(context, args, L"repair", [&context](CTrackSession& session, const std::wstring& path) {
        CWriteJournal journal;
        CWriteJournal::State before = FindPendingWrite(path, &journal);
        const int refused = OpenForWriting(session, path);
        if (refused != 0)
            return refused;
        session.Close();
        // Opened, yet not mended: the plug-in may not write the file.
        if (FindPendingWrite(path) != CWriteJournal::kNone)
            return ReportFileFailure(path + L": the interrupted write stays pending", HRESULT_FROM_WIN32(ERROR_FILE_READ_ONLY));
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        const bool bPutBack = before == CWriteJournal::kPending && journal.OldSize() != journal.NewSize() &&
            GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
            (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow) == journal.OldSize();
        if (bPutBack)
            before = CWriteJournal::kUnstarted;
        context.Print(path + L": " + kOutcomes[before] + L"\n");
        return 0;
    });
}
