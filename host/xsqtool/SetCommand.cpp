// xsqtool set: writes title, artist and album through PutPropertyById on a
// file opened read-write. Each text is one write of the plug-in's, which a
// failure or a kill never leaves half done: it is either not made or made
// (at the latest when the plug-in next opens the file read-write). So no
// copy of the file is taken; a failure says which texts were written.
#include "Commands.h"
#include "OpenForWriting.h"
#include "PendingWrite.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "ZelXsqDefs.h"
#include <memory>

namespace {

struct TextChange {
    const wchar_t* field;
    long id;
    bool requested = false;
    std::unique_ptr<std::wstring> text{}; // null: remove the text
};

} // namespace

int RunSet(ToolContext& context, const std::vector<std::wstring>& args)
{
    std::vector<TextChange> changes;
    for (const ZelPropertyInfo* text : TagTexts())
        changes.push_back({text->name, text->id});
    std::vector<OptionRule> options;
    std::wstring conflict;
    for (TextChange& change : changes) {
        TextChange* c = &change;
        auto take = [c, &conflict](std::unique_ptr<std::wstring> text) {
            if (c->requested)
                conflict = std::wstring(L"the ") + c->field + L" is given twice";
            c->requested = true;
            c->text = std::move(text);
            return true;
        };
        options.push_back({std::wstring(L"--") + change.field, true,
            [take](const std::wstring& v) { return take(std::unique_ptr<std::wstring>(new std::wstring(v))); }});
        options.push_back({std::wstring(L"--clear-") + change.field, false,
            [take](const std::wstring&) { return take(nullptr); }});
    }
    std::vector<std::wstring> files;
    std::wstring error;
    if (!ParseOptions(args, options, files, error))
        return ReportUsage(error);
    if (!conflict.empty())
        return ReportUsage(conflict);
    if (files.size() != 1)
        return ReportUsage(L"set needs exactly one FILE");
    bool any = false;
    for (const TextChange& change : changes)
        any = any || change.requested;
    if (!any)
        return ReportUsage(L"set needs " + TagTextList(L"--", L"", L", ") + L" or a --clear- option");

    const std::wstring& path = files[0];
    CTrackSession session;
    HRESULT hr = session.Create(context, error);
    if (FAILED(hr))
        return ReportFailure(error, hr);
    const int refused = OpenForWriting(session, path);
    if (refused != 0)
        return refused;

    std::wstring done;
    for (const TextChange& change : changes) {
        if (!change.requested)
            continue;
        hr = session.PutText(change.id, change.text.get());
        if (SUCCEEDED(hr)) {
            done += std::wstring(done.empty() ? L"" : L", ") + change.field + (change.text ? L" set" : L" cleared");
            continue;
        }
        session.Close();
        // A write cut off after it began is finished, not lost.
        const std::wstring what = FindPendingWrite(path) != CWriteJournal::kNone ? L", which is completed at the next read-write open (xsqtool repair)" : std::wstring(L", not written");
        return ReportFileFailure(path + L": cannot write the " + change.field + what +
                (done.empty() ? L"" : L"; already written: " + done),
            hr);
    }
    hr = session.Close();
    if (FAILED(hr))
        return ReportFileFailure(path + L": closing failed", hr);
    context.Print(path + L": " + done + L"\n");
    return 0;
}
