// xsqtool repair: opens each file read-write through the plug-in, which
// finishes a write that was cut off. Whether there was one is read from the
// file's end before the open (the plug-in itself only records it in the
// error log); whether it is gone, after.
#include "Commands.h"
#include "EachFile.h"
#include "OpenForWriting.h"
#include "PendingWrite.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "ZelResult.h"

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
        const CWriteJournal::State before = FindPendingWrite(path);
        const int refused = OpenForWriting(session, path);
        if (refused != 0)
            return refused;
        session.Close();
        // Opened, yet not mended: the plug-in may not write the file.
        if (FindPendingWrite(path) != CWriteJournal::kNone)
            return ReportFileFailure(path + L": the interrupted write stays pending", HRESULT_FROM_WIN32(ERROR_FILE_READ_ONLY));
        context.Print(path + L": " + kOutcomes[before] + L"\n");
        return 0;
    });
}
