// xsqtool info: every property of each file, read as the host reads them
// (opened read-only, GetPropertyByIndex from 0 to the count), as a table or
// as JSON.
#include "Commands.h"
#include "ToolContext.h"
#include "ToolText.h"
#include "TrackSession.h"
#include "ZelXsqDefs.h"
#include <cstdio>

namespace {

// A property that failed shows its error in the value column, so one bad property does not hide
// the others. Only VT_I4 uses the number; any other type shows the text.
std::wstring ValueText(const PropertyValue& value)
{
    if (FAILED(value.hr))
        return L"error " + ResultText(value.hr);
    if (value.vt == VT_I4)
        return std::to_wstring(value.number);
    return value.text;
}

// Returns key and value together, because the key itself depends on the result: a property has
// either "error" or "value", never both.
std::wstring ValueJson(const PropertyValue& value)
{
    if (FAILED(value.hr))
        return L"\"error\": " + ErrorJson(value.hr);
    if (value.vt == VT_I4)
        return L"\"value\": " + std::to_wstring(value.number);
    return L"\"value\": " + JsonString(value.text);
}

std::wstring NameOf(long id)
{
    const wchar_t* name = PropertyName(id);
    return name ? name : L"(unknown)";
}

void PrintTable(ToolContext& context, const std::wstring& path, const std::vector<PropertyValue>& values)
{
    context.Print(path + L"\n");
    for (const PropertyValue& value : values) {
        // Only the columns of limited width go through the fixed buffer. The value is appended as
        // a string, since a text may be longer than 64 characters.
        wchar_t head[64];
        swprintf(head, 64, L"  %2ld  0x%04lX  %-18ls ", value.index, static_cast<unsigned long>(value.id),
            NameOf(value.id).c_str());
        context.Print(head + ValueText(value) + L"\n");
    }
}

// `hrOpen` also carries a failed ReadAll, as RunInfo passes whichever result came last. The object
// then has "error" in place of "properties".
std::wstring FileJson(const std::wstring& path, HRESULT hrOpen, const std::vector<PropertyValue>& values)
{
    std::wstring json = L"  {\"file\": " + JsonString(path);
    if (FAILED(hrOpen))
        return json + L", \"error\": " + ErrorJson(hrOpen) + L"}";
    json += L", \"properties\": [";
    for (size_t i = 0; i < values.size(); ++i) {
        const PropertyValue& value = values[i];
        // The separator goes before each entry but the first, which leaves no trailing comma for a
        // JSON parser to reject.
        json += (i ? L",\n" : L"\n");
        json += L"    {\"index\": " + std::to_wstring(value.index) + L", \"id\": \"0x" +
            Hex32(static_cast<unsigned long>(value.id), 4) + L"\", \"name\": " + JsonString(NameOf(value.id)) +
            L", " + ValueJson(value) + L"}";
    }
    return json + L"\n  ]}";
}

} // namespace

int RunInfo(ToolContext& context, const std::vector<std::wstring>& args)
{
    bool bJson = false;
    std::vector<std::wstring> files;
    std::wstring error;
    const std::vector<OptionRule> options = {
        {L"--json", false, [&](const std::wstring&) { return bJson = true; }},
    };
    if (!ParseOptions(args, options, files, error))
        return ReportUsage(error);
    if (files.empty())
        return ReportUsage(L"info needs at least one FILE");

    // One plug-in object serves all files, opened and closed in turn. If it cannot be created, no
    // file is tried.
    CTrackSession session;
    HRESULT hr = session.Create(context, error);
    if (FAILED(hr))
        return ReportFailure(error, hr);

    int exitCode = 0;
    std::wstring json = L"[\n";
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring& path = files[i];
        std::vector<PropertyValue> values;
        hr = session.Open(path, zelOpen_readOnly);
        if (SUCCEEDED(hr)) {
            // ReadAll's result replaces the open's, and the session is closed either way, ready
            // for the next file.
            hr = session.ReadAll(values);
            session.Close();
        }
        // A failing file does not stop the loop. The exit code remembers the failure even if later
        // files succeed.
        if (FAILED(hr))
            exitCode = ReportFileFailure(path + L": cannot read", hr);
        // A failed file still gets its JSON object: the comma depends on `i` alone, so skipping an
        // entry would break the array.
        if (bJson)
            json += (i ? L",\n" : L"") + FileJson(path, hr, values);
        else if (SUCCEEDED(hr))
            PrintTable(context, (i ? L"\n" : L"") + path, values);
    }
    // The array is printed in one piece after the last file, so standard JSON readers get a closed
    // document even when some files failed.
    if (bJson)
        context.Print(json + L"\n]\n");
    return exitCode;
}
