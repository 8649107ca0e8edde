// A host-like client for the package tests, run from a folder of its own:
//   read DIR   creates the plug-in by its class id, reads the description,
//              writes a sample file in DIR, reads a property, writes the
//              title and reads it back, marshals ITvxPcXsq to another
//              apartment, and makes the plug-in write one error record
//   create X   creates the plug-in by its class id, reads the description,
//              loads the registered type library and marshals ITvxPcXsq to
//              another apartment (X is not used)
//   hold FILE  creates the plug-in, then creates FILE and waits to be killed
//   shell DIR  writes a sample file in DIR and reads it through the property
//              handler the file type's handler key names, as the file
//              browser does, writes the title through it and reads it back
// Prints one line per step; exit code 0 when every step worked.
#include "PluginTest.h"
#include "RegisteredHandler.h"
#include "WinCom.h"
#include "WinHandles.h"
#include "WinVariant.h"
#include "XsqBuilder.h"
#include "ZelXsq.h"
#include "ZelXsqDefs.h"
#include <windows.h>
#include <propsys.h>
#include <cstdio>
#include <string>

namespace {
const long kOpenReadOnly = 1;
const long kOpenReadWrite = 2;
const long kPropDuration = 0x1100;
const long kPropTitle = 0x1207;

int Fail(const char* step, HRESULT hr)
{
    std::printf("FAIL %s 0x%08lX\n", step, static_cast<unsigned long>(hr));
    return 1;
}

// Reads one property; the value block belongs to us.
HRESULT GetProperty(ITvxPcFile* file, long id, win::CVariant& out)
{
    win::CVariantBlock values;
    HRESULT hr = file->GetPropertyById(id, values.PutCount(), values.Put());
    if (FAILED(hr))
        return hr;
    VariantCopy(out.Put(), &values.Get()[0]);
    return hr;
}

DWORD WINAPI UnmarshalInOtherApartment(void* param)
{
    IStream* stream = static_cast<IStream*>(param);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown* proxy = nullptr;
    HRESULT hr = CoGetInterfaceAndReleaseStream(stream, IID_ITvxPcXsq, reinterpret_cast<void**>(&proxy));
    if (proxy)
        proxy->Release();
    CoUninitialize();
    return static_cast<DWORD>(hr);
}

// The proxy/stub: the object reached from another apartment.
int Marshal(ITvxPcObject* plugin)
{
    win::CComPtr<IUnknown> own;
    plugin->QueryInterface(IID_ITvxPcXsq, own.PutVoid());
    IStream* stream = nullptr;
    HRESULT hr = CoMarshalInterThreadInterfaceInStream(IID_ITvxPcXsq, own.Get(), &stream);
    if (FAILED(hr))
        return Fail("marshal", hr);
    win::CHandle owner(CreateThread(nullptr, 0, UnmarshalInOtherApartment, stream, 0, nullptr));
    const HANDLE thread = owner.Get();
    DWORD code = 0;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    GetExitCodeThread(thread, &code);
    owner.Reset();
    if (FAILED(static_cast<HRESULT>(code)))
        return Fail("unmarshal", static_cast<HRESULT>(code));
    std::printf("marshalled\n");
    return 0;
}

// The plug-in created by its class id, as a host does, and its description
// with the size of the record in this host's architecture.
int CreateAndDescribe(win::CComPtr<ITvxPcObject>& plugin)
{
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject, plugin.PutVoid());
    if (FAILED(hr))
        return Fail("create", hr);
    _ZEL_PCINFO* info = nullptr;
    hr = plugin.Get()->GetPcInfo(&info);
    if (FAILED(hr))
        return Fail("description", hr);
    std::printf("description %ls %ls (%lu bytes)\n", info->m_Name, info->m_Version, info->m_Size);
    FreePcInfo(info);
    return 0;
}

// What a host of this architecture finds registered: the class, the type
// library and the proxy/stub.
int Create()
{
    win::CComPtr<ITvxPcObject> plugin;
    if (int rc = CreateAndDescribe(plugin))
        return rc;
    win::CComPtr<ITypeLib> typeLib;
    HRESULT hr = LoadRegTypeLib(LIBID_ZELXSQLib, 1, 0, 0, typeLib.Put());
    if (FAILED(hr))
        return Fail("type library", hr);
    std::printf("type library 1.0\n");
    return Marshal(plugin.Get());
}

int Read(const std::wstring& dir)
{
    win::CComPtr<ITvxPcObject> plugin;
    if (int rc = CreateAndDescribe(plugin))
        return rc;

    const std::wstring path = dir + L"\\sample.xsq";
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Morning Tide")).AudioHeader(0x00002030, 10000).PayloadPattern(500);
    if (!builder.WriteTo(path))
        return Fail("sample", HRESULT_FROM_WIN32(GetLastError()));
    win::CComPtr<ITvxPcFile> file;
    HRESULT hr = plugin.Get()->QueryInterface(IID_ITvxPcFile, file.PutVoid());
    if (FAILED(hr))
        return Fail("file interface", hr);
    hr = file.Get()->OpenPcFile(win::AllocBstr(path).Get(), kOpenReadWrite);
    if (FAILED(hr))
        return Fail("open", hr);
    win::CVariant value;
    hr = GetProperty(file.Get(), kPropDuration, value);
    if (FAILED(hr))
        return Fail("duration", hr);
    std::printf("duration %ld\n", value->lVal);
    {
        win::CVariant title;
        title->vt = VT_BSTR;
        title->bstrVal = SysAllocString(L"Packaged");
        hr = file.Get()->PutPropertyById(kPropTitle, 1, title.Get());
    }
    if (FAILED(hr))
        return Fail("write", hr);
    file.Get()->ClosePcFile();
    hr = file.Get()->OpenPcFile(win::AllocBstr(path).Get(), kOpenReadOnly);
    if (SUCCEEDED(hr))
        hr = GetProperty(file.Get(), kPropTitle, value);
    if (FAILED(hr))
        return Fail("read back", hr);
    std::printf("title %ls\n", value->bstrVal);
    value.Reset();
    file.Get()->ClosePcFile();

    if (int rc = Marshal(plugin.Get()))
        return rc;

    // One error record for the machine-wide error log.
    hr = file.Get()->OpenPcFile(win::AllocBstr(dir + L"\\missing.xsq").Get(), kOpenReadOnly);
    std::printf("error record 0x%08lX\n", static_cast<unsigned long>(hr));
    return 0;
}

// System.Title of the shell's schema.
const PROPERTYKEY kTitleKey = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};

int Shell(const std::wstring& dir)
{
    const std::wstring path = dir + L"\\shell.xsq";
    if (!CXsqBuilder().AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Browsed")).PayloadPattern(500).WriteTo(path))
        return Fail("sample", HRESULT_FROM_WIN32(GetLastError()));
    win::CComPtr<IPropertyStore> store;
    HRESULT hr = OpenRegisteredHandler(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, store.Put());
    if (FAILED(hr))
        return Fail("shell open", hr);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<LPWSTR>(L"Written by the shell");
    hr = store.Get()->SetValue(kTitleKey, value);
    if (SUCCEEDED(hr))
        hr = store.Get()->Commit();
    if (FAILED(hr))
        return Fail("shell write", hr);
    store.Reset();
    hr = OpenRegisteredHandler(path, STGM_READ | STGM_SHARE_DENY_NONE, store.Put());
    win::CPropVariant title;
    if (SUCCEEDED(hr))
        hr = store.Get()->GetValue(kTitleKey, title.Put());
    if (FAILED(hr) || title.Get()->vt != VT_LPWSTR)
        return Fail("shell read back", FAILED(hr) ? hr : E_UNEXPECTED);
    std::printf("shell title %ls\n", title.Get()->pwszVal);
    return 0;
}

int Hold(const std::wstring& marker)
{
    win::CComPtr<ITvxPcObject> plugin;
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject, plugin.PutVoid());
    if (FAILED(hr))
        return Fail("create", hr);
    // The marker says the plug-in is loaded; it is closed at once.
    win::CFileHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)).Reset();
    Sleep(300000);
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring command = argv[1];
    int rc = command == L"read" ? Read(argv[2]) :
        command == L"hold"      ? Hold(argv[2]) :
        command == L"create"    ? Create() :
        command == L"shell"     ? Shell(argv[2]) :
                                  2;
    std::fflush(stdout);
    CoUninitialize();
    return rc;
}
