/*
 * Runs one command's step on each named file through a single shared plug-in session, created only
 * once the arguments are accepted.
 */
#include "EachFile.h"
#include "Commands.h"
#include "ToolText.h"
#include "TrackSession.h"

int RunOnEachFile(ToolContext& context, const std::vector<std::wstring>& args, const wchar_t* pszCommand,
    const std::function<int(CTrackSession& session, const std::wstring& path)>& each)
{
    std::vector<std::wstring> files;
    std::wstring error;
    if (!ParseOptions(args, {}, files, error))
        return ReportUsage(error);
    if (files.empty())
        return ReportUsage(std::wstring(pszCommand) + L" needs at least one FILE");

    CTrackSession session;
    const HRESULT hr = session.Create(context, error);
    if (FAILED(hr))
        return ReportFailure(error, hr);
    int exitCode = 0;
    for (const std::wstring& path : files) {
        // A failing file does not stop the rest, and a later success does not reset the exit code.
        if (each(session, path) != 0)
            exitCode = 1;
    }
    return exitCode;
}
