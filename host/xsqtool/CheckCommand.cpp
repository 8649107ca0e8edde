// xsqtool check: the plug-in's CanRead answer for each file, by name, and
// whether the file carries a write that was cut off (CanRead answers for the
// file that write leaves; `xsqtool repair` finishes it). The exit code is 0
// only when every file is readable.
#include "Commands.h"
#include "EachFile.h"
#include "PendingWrite.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "ZelXsqDefs.h"

int RunCheck(ToolContext& context, const std::vector<std::wstring>& args)
{
    return RunOnEachFile(context, args, L"check", [&context](CTrackSession& session, const std::wstring& path) {
        long answer = -1;
        const HRESULT hr = session.CanRead(path, &answer);
        // A missing file fails the call and still answers fileNotFound.
        const wchar_t* name = CanReadName(answer);
        if (FAILED(hr) && !name)
            ReportFileFailure(path + L": CanRead", hr);
        const bool bPending = FindPendingWrite(path) != CWriteJournal::kNone;
        if (name)
            context.Print(path + L": " + name + L" (0x" + Hex32(static_cast<unsigned long>(answer), 4) + L")" +
                (bPending ? L", an interrupted write is pending (xsqtool repair finishes it)" : L"") + L"\n");
        return FAILED(hr) || answer != zelCanRead_readable ? 1 : 0;
    });
}
