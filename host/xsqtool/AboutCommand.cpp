// xsqtool about: the plug-in's description and format list, and the file
// version of the DLL that serves it. The description's "version" is made
// from the host's version number, so it is shown as the host's.
#include "Commands.h"
#include "HresultNames.h"
#include "ToolContext.h"
#include "WinCom.h"
#include <cstdio>
#include <vector>

namespace {
std::wstring Text(BSTR b)
{
    return b ? std::wstring(b, SysStringLen(b)) : std::wstring(L"(none)");
}

// The path of the DLL that serves `object` (its vtable lies in it), wherever
// the registry or a manifest found it; empty when it cannot be told.
std::wstring ModuleOf(IUnknown* object)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(*reinterpret_cast<void**>(object)), &module))
        return std::wstring();
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(path, n);
}

// "1.1.0.0" from the version block of the file, or "(none)".
std::wstring FileVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = path.empty() ? 0 : GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
        return L"(none)";
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
        L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}
} // namespace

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
        const std::wstring module = ModuleOf(plugin);
        context.Print(L"Name:         " + Text(name.Get()) + L"\n");
        context.Print(L"File version: " + FileVersion(module) + L"\n");
        context.Print(L"Module:       " + (module.empty() ? std::wstring(L"(unknown)") : module) + L"\n");
        context.Print(L"Manufacturer: " + Text(maker.Get()) + L"\n");
        context.Print(L"Source name:  " + Text(source.Get()) + L"\n");
        context.Print(L"Host version: " + Text(version.Get()) +
            L" (the description's version, made from the number the host's TvxSysInfo gives)\n");
    }

    long count = 0;
    win::CCoTaskMem<_ZEL_FORMATINFO> formats;
    hr = plugin->GetFormatInfo(&count, formats.Put());
    plugin->Release();
    if (FAILED(hr))
        return ReportFailure(L"GetFormatInfo failed", hr);
    for (long i = 0; i < count; ++i) {
        const win::CBstr formatName(formats.Get()[i].m_FormatName);
        context.Print(L"Format:       " + std::to_wstring(formats.Get()[i].m_FormatId) + L" " + Text(formatName.Get()) +
            L"\n");
    }
    return 0;
}
