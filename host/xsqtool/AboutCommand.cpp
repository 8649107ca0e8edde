// xsqtool about: the plug-in's description and format list.
#include "Commands.h"
#include "HresultNames.h"
#include "ToolContext.h"
#include <cstdio>

namespace {
std::wstring Text(BSTR b)
{
    return b ? std::wstring(b, SysStringLen(b)) : std::wstring(L"(none)");
}
} // namespace

int RunAbout(ToolContext& context, const std::vector<std::wstring>&)
{
    std::wstring error;
    ITvxPcObject* plugin = nullptr;
    HRESULT hr = context.host.Create(&plugin, error);
    if (FAILED(hr))
        return ReportFailure(error, hr);
    _ZEL_PCINFO* info = nullptr;
    hr = plugin->GetPcInfo(&info);
    if (FAILED(hr)) {
        plugin->Release();
        return ReportFailure(L"GetPcInfo failed", hr);
    }
    context.Print(L"Name:         " + Text(info->m_Name) + L"\n");
    context.Print(L"Version:      " + Text(info->m_Version) + L"\n");
    context.Print(L"Manufacturer: " + Text(info->m_Mfr) + L"\n");
    context.Print(L"Source name:  " + Text(info->m_SrcName) + L"\n");
    SysFreeString(info->m_Name);
    SysFreeString(info->m_Version);
    SysFreeString(info->m_Mfr);
    SysFreeString(info->m_SrcName);
    CoTaskMemFree(info);

    long count = 0;
    _ZEL_FORMATINFO* formats = nullptr;
    hr = plugin->GetFormatInfo(&count, &formats);
    plugin->Release();
    if (FAILED(hr))
        return ReportFailure(L"GetFormatInfo failed", hr);
    for (long i = 0; i < count; ++i) {
        context.Print(L"Format:       " + std::to_wstring(formats[i].m_FormatId) + L" " +
                      Text(formats[i].m_FormatName) + L"\n");
        SysFreeString(formats[i].m_FormatName);
    }
    CoTaskMemFree(formats);
    return 0;
}
