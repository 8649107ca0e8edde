// xsqtool scan: every file under a folder through CanRead, and the readable
// ones through info, with a summary of what was found.
#include "Commands.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "WinHandles.h"
#include "ZelXsqDefs.h"
#include <cstdio>
#include <functional>

namespace {

// Calls `visit` for every file below `folder`. Links to folders are not
// followed, so a loop of them cannot keep the scan going for ever.
void ForEachFile(const std::wstring& folder, const std::function<void(const std::wstring&)>& visit)
{
    WIN32_FIND_DATAW data;
    // The search handle stays open while subfolders are walked, so each level of depth holds one.
    // A folder that cannot be listed is passed over without a report and adds nothing to the
    // counts.
    const win::CFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find)
        return;
    do {
        const std::wstring name = data.cFileName;
        // Every folder lists itself and its parent under these names; following them would make
        // the recursion endless.
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Only links to folders are left out here. A link to a file lacks the directory
            // attribute and is visited like a plain file.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ForEachFile(path, visit);
        } else {
            visit(path);
        }
    } while (FindNextFileW(find.Get(), &data));
}

// A progress line on stderr once the scan has run for more than a moment.
class CProgress {
public:
    CProgress() : m_start(GetTickCount64()), m_last(0) {}
    ~CProgress() { Clear(); }
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;
    void Update(unsigned long files)
    {
        const ULONGLONG now = GetTickCount64();
        // With m_start at 10000, a call at 10900 is too early (900 < 1000), one at 11000 draws the
        // line, and one at 11100 is dropped because only 100 ms have passed since.
        if (now - m_start < kQuietMs || now - m_last < kEveryMs)
            return;
        m_last = now;
        m_bShown = true;
        fwprintf(stderr, L"\rscanning: %lu files...", files);
        fflush(stderr);
    }
    void Clear()
    {
        // Forty blanks cover the longest line Update can draw: 10 characters, up to 10 digits and
        // 9 more make 29. The closing carriage return puts the cursor back at the start for
        // whatever prints next.
        if (m_bShown)
            fwprintf(stderr, L"\r%40ls\r", L"");
        m_bShown = false;
    }

private:
    static const ULONGLONG kQuietMs = 1000;
    static const ULONGLONG kEveryMs = 200;
    ULONGLONG m_start, m_last;
    bool m_bShown = false;
};

// Each visited file adds one to `files` and one to exactly one of the other four, so those four
// add up to `files`.
struct Tally {
    unsigned long files = 0, readable = 0, invalid = 0, unsupported = 0, failed = 0;
};

// "title=..., artist=..., duration=232 s" from what could be read: the tag
// texts, then the play time.
std::wstring Summary(const std::vector<PropertyValue>& values)
{
    struct Shown {
        long id;
        const wchar_t* label;
        const wchar_t* unit;
    };
    std::vector<Shown> shown;
    for (const ZelPropertyInfo* text : TagTexts())
        shown.push_back({text->id, text->name, L""});
    shown.push_back({zelProp_duration, PropertyName(zelProp_duration), L" s"});
    std::wstring text;
    // The outer loop runs over the labels, so the output follows their order and not that of
    // `values`. A property that failed to read is left out instead of being shown empty.
    for (const Shown& s : shown) {
        for (const PropertyValue& v : values) {
            if (v.id != s.id || FAILED(v.hr))
                continue;
            text += (text.empty() ? L"" : L", ") + std::wstring(s.label) + L"=" +
                (v.vt == VT_I4 ? std::to_wstring(v.number) : v.text) + s.unit;
        }
    }
    return text;
}

} // namespace

int RunScan(ToolContext& context, const std::vector<std::wstring>& args)
{
    std::vector<std::wstring> folders;
    std::wstring error;
    // With no rules given, any argument that starts with two dashes is refused as unknown.
    if (!ParseOptions(args, {}, folders, error))
        return ReportUsage(error);
    if (folders.size() != 1)
        return ReportUsage(L"scan needs exactly one DIR");
    std::wstring folder = folders[0];
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory test alone would accept a path
    // that does not exist.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReportFileFailure(folder + L": not a folder", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));

    // One plug-in object serves the whole scan; files are opened and closed on it one after
    // another.
    CTrackSession session;
    HRESULT hr = session.Create(context, error);
    if (FAILED(hr))
        return ReportFailure(error, hr);

    Tally tally;
    CProgress progress;
    // A file that fails is counted and reported, and the walk goes on. `hr` is shared with the
    // enclosing function but is set afresh by CanRead for each file.
    ForEachFile(folder, [&](const std::wstring& path) {
        ++tally.files;
        progress.Update(tally.files);
        long answer = 0;
        hr = session.CanRead(path, &answer);
        std::wstring line;
        if (FAILED(hr)) {
            ++tally.failed;
            line = L"failed        " + path + L"  " + ResultText(hr);
        } else if (answer == zelCanRead_readable) {
            std::vector<PropertyValue> values;
            hr = session.Open(path, zelOpen_readOnly);
            if (SUCCEEDED(hr)) {
                hr = session.ReadAll(values);
                // Closing comes before the result of ReadAll is looked at, so a failed read does
                // not leave the file open for the next one. The result of the close itself is not
                // used.
                session.Close();
            }
            // Covers both a failed Open and a failed ReadAll: a file that CanRead accepts can
            // still end up as failed.
            if (FAILED(hr)) {
                ++tally.failed;
                line = L"failed        " + path + L"  " + ResultText(hr);
            } else {
                ++tally.readable;
                line = L"readable      " + path + L"  " + Summary(values);
            }
        } else if (answer == zelCanRead_invalidFile) {
            ++tally.invalid;
            line = L"invalidFile   " + path;
        } else {
            ++tally.unsupported;
            line = L"notSupported  " + path;
        }
        // The progress line has to go first, as stderr and stdout may share one console and the
        // result would otherwise be written over its remains.
        progress.Clear();
        context.Print(line + L"\n");
    });
    progress.Clear();
    std::wstring summary = L"scanned " + std::to_wstring(tally.files) + L" files: " + std::to_wstring(tally.readable) +
        L" readable, " + std::to_wstring(tally.invalid) + L" invalid, " + std::to_wstring(tally.unsupported) +
        L" unsupported";
    if (tally.failed)
        summary += L", " + std::to_wstring(tally.failed) + L" failed";
    context.Print(summary + L"\n");
    // Invalid and unsupported files are ordinary findings. With 5 files, 2 readable, 2 invalid and
    // 1 failed, the answer is 1; without the failed one it is 0.
    return tally.failed ? 1 : 0;
}
