// xsqtool check: the plug-in's CanRead answer for each file, by name, and
// whether the file carries a write that was cut off (CanRead answers for the
// file that write leaves; `xsqtool repair` finishes it). The exit code is 0
// only when every file is readable.
#include "Commands.h"
#include "PendingWrite.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "ZelResult.h"

int RunCheck(ToolContext& context, const std::vector<std::wstring>& args)
{
    std::vector<std::wstring> files;
    std::wstring error;
    if (!ParseOptions(args, {}, files, error))
        return ReportUsage(error);
    if (files.empty())
        return ReportUsage(L"check needs at least one FILE");

    CTrackSession session;
    HRESULT hr = session.Create(context, error);
    if (FAILED(hr))
        return ReportFailure(error, hr);

    int exitCode = 0;
    for (const std::wstring& path : files) {
        long answer = -1;
        hr = session.CanRead(path, &answer);
        // A missing file fails the call and still answers fileNotFound.
        const wchar_t* name = CanReadName(answer);
        if (FAILED(hr) && !name)
            ReportFileFailure(path + L": CanRead", hr);
        const bool bPending = FindPendingWrite(path) != CWriteJournal::kNone;
        if (name)
            context.Print(path + L": " + name + L" (0x" + Hex32(static_cast<unsigned long>(answer), 4) + L")" +
                (bPending ? L", an interrupted write is pending (xsqtool repair finishes it)" : L"") + L"\n");
        if (FAILED(hr) || answer != zelCanRead_readable)
            exitCode = 1;
    }
    return exitCode;
}
