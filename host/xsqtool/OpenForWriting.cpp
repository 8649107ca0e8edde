/*
 * Asks the plug-in about a file before opening it read-write, so that one it calls invalid is
 * refused unopened.
 */
#include "OpenForWriting.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "ZelXsqDefs.h"

int OpenForWriting(CTrackSession& session, const std::wstring& path)
{
    long answer = -1;
    // An answer without a known name counts as no answer: the open is then tried anyway, and its
    // own result decides.
    const bool bAnswered = SUCCEEDED(session.CanRead(path, &answer)) && CanReadName(answer);
    const std::wstring answerText =
        bAnswered ? L"CanRead answers " + std::wstring(CanReadName(answer)) + L", 0x" + Hex32(static_cast<unsigned long>(answer), 4) : L"";
    if (bAnswered && answer == zelCanRead_invalidFile)
        return ReportFileRefusal(path + L": not a container file (" + answerText + L"); nothing written");
    const HRESULT hr = session.Open(path, zelOpen_readWrite);
    if (FAILED(hr))
        return ReportFileFailure(path + L": cannot open for writing" +
                (bAnswered && answer != zelCanRead_readable ? L" (" + answerText + L")" : L""),
            hr);
    return 0;
}
