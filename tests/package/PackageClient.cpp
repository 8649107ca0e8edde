// A host-like client for the package tests, run from a folder of its own:
//   read DIR   creates the plug-in by its class id, reads the description,
//              writes a sample file in DIR, reads a property, writes the
//              title and reads it back, marshals ITvxPcXsq to another
//              apartment, and makes the plug-in write one error record
//   hold FILE  creates the plug-in, then creates FILE and waits to be killed
// Prints one line per step; exit code 0 when every step worked.
#include "HostInterfaces.h"
#include "XsqBuilder.h"
#include "ZelXsq.h"
#include <windows.h>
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

template <class T> struct Ptr {
    T* p = nullptr;
    ~Ptr()
    {
        if (p)
            p->Release();
    }
    void** out() { return reinterpret_cast<void**>(&p); }
};

struct Bstr {
    BSTR s;
    explicit Bstr(const std::wstring& text) : s(SysAllocString(text.c_str())) {}
    ~Bstr() { SysFreeString(s); }
};

// Reads one property; the value block belongs to us.
HRESULT GetProperty(ITvxPcFile* file, long id, VARIANT& out)
{
    long count = 0;
    VARIANT* values = nullptr;
    HRESULT hr = file->GetPropertyById(id, &count, &values);
    if (FAILED(hr))
        return hr;
    VariantInit(&out);
    VariantCopy(&out, &values[0]);
    for (long i = 0; i < count; ++i)
        VariantClear(&values[i]);
    CoTaskMemFree(values);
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

int Read(const std::wstring& dir)
{
    Ptr<ITvxPcObject> plugin;
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject, plugin.out());
    if (FAILED(hr))
        return Fail("create", hr);
    _ZEL_PCINFO* info = nullptr;
    hr = plugin.p->GetPcInfo(&info);
    if (FAILED(hr))
        return Fail("description", hr);
    std::printf("description %ls %ls\n", info->m_Name, info->m_Version);
    SysFreeString(info->m_Name);
    SysFreeString(info->m_Version);
    SysFreeString(info->m_Mfr);
    SysFreeString(info->m_SrcName);
    CoTaskMemFree(info);

    const std::wstring path = dir + L"\\sample.xsq";
    CXsqBuilder builder;
    builder.AddFrame(CXsqBuilder::AnsiFrame("TIT2", "Morning Tide")).AudioHeader(0x00002030, 10000).PayloadPattern(500);
    if (!builder.WriteTo(path))
        return Fail("sample", HRESULT_FROM_WIN32(GetLastError()));
    Ptr<ITvxPcFile> file;
    hr = plugin.p->QueryInterface(IID_ITvxPcFile, file.out());
    if (FAILED(hr))
        return Fail("file interface", hr);
    hr = file.p->OpenPcFile(Bstr(path).s, kOpenReadWrite);
    if (FAILED(hr))
        return Fail("open", hr);
    VARIANT value;
    hr = GetProperty(file.p, kPropDuration, value);
    if (FAILED(hr))
        return Fail("duration", hr);
    std::printf("duration %ld\n", value.lVal);
    VARIANT title;
    VariantInit(&title);
    title.vt = VT_BSTR;
    title.bstrVal = SysAllocString(L"Packaged");
    hr = file.p->PutPropertyById(kPropTitle, 1, &title);
    VariantClear(&title);
    if (FAILED(hr))
        return Fail("write", hr);
    file.p->ClosePcFile();
    hr = file.p->OpenPcFile(Bstr(path).s, kOpenReadOnly);
    if (SUCCEEDED(hr))
        hr = GetProperty(file.p, kPropTitle, value);
    if (FAILED(hr))
        return Fail("read back", hr);
    std::printf("title %ls\n", value.bstrVal);
    VariantClear(&value);
    file.p->ClosePcFile();

    // The proxy/stub: the object reached from another apartment.
    Ptr<IUnknown> own;
    plugin.p->QueryInterface(IID_ITvxPcXsq, own.out());
    IStream* stream = nullptr;
    hr = CoMarshalInterThreadInterfaceInStream(IID_ITvxPcXsq, own.p, &stream);
    if (FAILED(hr))
        return Fail("marshal", hr);
    HANDLE thread = CreateThread(nullptr, 0, UnmarshalInOtherApartment, stream, 0, nullptr);
    DWORD code = 0;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    if (FAILED(static_cast<HRESULT>(code)))
        return Fail("unmarshal", static_cast<HRESULT>(code));
    std::printf("marshalled\n");

    // One error record for the machine-wide error log.
    hr = file.p->OpenPcFile(Bstr(dir + L"\\missing.xsq").s, kOpenReadOnly);
    std::printf("error record 0x%08lX\n", static_cast<unsigned long>(hr));
    return 0;
}

int Hold(const std::wstring& marker)
{
    Ptr<ITvxPcObject> plugin;
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject, plugin.out());
    if (FAILED(hr))
        return Fail("create", hr);
    HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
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
    int rc = command == L"read" ? Read(argv[2]) : command == L"hold" ? Hold(argv[2]) : 2;
    std::fflush(stdout);
    CoUninitialize();
    return rc;
}
