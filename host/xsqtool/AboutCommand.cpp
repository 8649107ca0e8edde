// xsqtool about: the plug-in's description and format list.
#include "Commands.h"
#include "HresultNames.h"
#include "ToolContext.h"
#include "WinCom.h"
#include <cstdio>

namespace {
// Takes the length from the BSTR itself, so embedded nulls do not cut the text. Null prints as
// "(none)", an empty string as nothing.
std::wstring Text(BSTR b)
{
    return b ? std::wstring(b, SysStringLen(b)) : std::wstring(L"(none)");
}
} // namespace

// The plug-in is released by hand, so a new early return between Create and the Release after
// GetFormatInfo must release it too.
int RunAbout(ToolContext& context, const std::vector<std::wstring>&)
{
    std::wstring error;
    ITvxPcObject* plugin = nullptr;
    HRESULT hr = context.host.Create(&plugin, error);
    if (FAILED(hr))
        return ReportFailure(error, hr);
    {
        win::CCoTaskMem<_ZEL_PCINFO> info;
        hr = plugin->GetPcInfo(info.Put());
        if (FAILED(hr)) {
            plugin->Release();
            return ReportFailure(L"GetPcInfo failed", hr);
        }
        // The record's strings are ours too; they go before the record.
        const win::CBstr name(info->m_Name), version(info->m_Version), maker(info->m_Mfr), source(info->m_SrcName);
        context.Print(L"Name:         " + Text(name.Get()) + L"\n");
        context.Print(L"Version:      " + Text(version.Get()) + L"\n");
        context.Print(L"Manufacturer: " + Text(maker.Get()) + L"\n");
        context.Print(L"Source name:  " + Text(source.Get()) + L"\n");
    }

    long count = 0;
    win::CCoTaskMem<_ZEL_FORMATINFO> formats;
    hr = plugin->GetFormatInfo(&count, formats.Put());
    // Released before the result is tested, which covers success and failure alike; the format
    // records are separate memory and stay usable.
    plugin->Release();
    if (FAILED(hr))
        return ReportFailure(L"GetFormatInfo failed", hr);
    for (long i = 0; i < count; ++i) {
        // Takes over this record's string and frees it at the end of the pass; the array itself
        // goes with `formats`.
        const win::CBstr formatName(formats.Get()[i].m_FormatName);
        context.Print(L"Format:       " + std::to_wstring(formats.Get()[i].m_FormatId) + L" " + Text(formatName.Get()) +
            L"\n");
    }
    return 0;
}
