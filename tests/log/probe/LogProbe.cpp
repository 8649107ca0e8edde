// A small host for the start-up tests: the tests copy it into a folder of
// their own beside a ZelXsq.log.xml, and it loads the registered plug-in by
// CoCreateInstance and runs the verbs of its command line in order, printing
// one line per result:
//   create            CoCreateInstance of the plug-in (ITvxPcObject)
//   load-dll PATH     the plug-in from the DLL at PATH, through its own
//                     DllGetClassObject (a copy that is not registered)
//   formatinfo        GetFormatInfo with valid arguments
//   formatinfo-null   GetFormatInfo with a null pCount (an error record)
//   release           drop the plug-in object
//   unload            CoFreeUnusedLibrariesEx; prints whether the DLL is gone
//   sharing           for each *.log beside the probe, whether others may
//                     still write it ("locked" while the plug-in holds it)
#include "ZelXsq.h"
#include <objbase.h>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

ITvxPcObject* g_object = nullptr;
HMODULE g_module = nullptr;

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);

HRESULT LoadFromDll(const wchar_t* path)
{
    g_module = LoadLibraryW(path);
    if (!g_module)
        return HRESULT_FROM_WIN32(GetLastError());
    auto get = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(g_module, "DllGetClassObject")));
    if (!get)
        return E_NOINTERFACE;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(CLSID_TvxPcXsq, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(nullptr, IID_ITvxPcObject, reinterpret_cast<void**>(&g_object));
    factory->Release();
    return hr;
}

void Release()
{
    if (g_object)
        g_object->Release();
    g_object = nullptr;
}

// "locked" while the log channel holds the file (it shares reading only).
const wchar_t* SharingState(const wchar_t* path)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return L"free";
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? L"locked" : L"missing";
}

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    HRESULT init = CoInitialize(nullptr);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const wchar_t* verb = argv[i];
        if (wcscmp(verb, L"create") == 0) {
            HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject,
                reinterpret_cast<void**>(&g_object));
            wprintf(L"create 0x%08lX\n", static_cast<unsigned long>(hr));
            failures += FAILED(hr);
        } else if (wcscmp(verb, L"load-dll") == 0 && i + 1 < argc) {
            HRESULT hr = LoadFromDll(argv[++i]);
            wprintf(L"load-dll 0x%08lX\n", static_cast<unsigned long>(hr));
            failures += FAILED(hr);
        } else if (wcscmp(verb, L"formatinfo") == 0 || wcscmp(verb, L"formatinfo-null") == 0) {
            long count = 0;
            _ZEL_FORMATINFO* data = nullptr;
            const bool null = wcscmp(verb, L"formatinfo-null") == 0;
            HRESULT hr = g_object ? g_object->GetFormatInfo(null ? nullptr : &count, &data) : E_UNEXPECTED;
            wprintf(L"%ls 0x%08lX\n", verb, static_cast<unsigned long>(hr));
            if (data) {
                for (long k = 0; k < count; ++k)
                    SysFreeString(data[k].m_FormatName);
                CoTaskMemFree(data);
            }
        } else if (wcscmp(verb, L"release") == 0) {
            Release();
            wprintf(L"release\n");
        } else if (wcscmp(verb, L"unload") == 0) {
            Release();
            CoFreeUnusedLibrariesEx(0, 0);
            wprintf(L"unload %ls\n", GetModuleHandleW(L"ZelXsq.dll") ? L"loaded" : L"gone");
        } else if (wcscmp(verb, L"sharing") == 0) {
            std::wstring folder = OwnFolder();
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW((folder + L"*.log").c_str(), &found);
            for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
                wprintf(L"sharing %ls %ls\n", SharingState((folder + found.cFileName).c_str()), found.cFileName);
            if (search != INVALID_HANDLE_VALUE)
                FindClose(search);
        } else {
            wprintf(L"unknown %ls\n", verb);
            ++failures;
        }
        fflush(stdout);
    }
    Release();
    if (g_module)
        FreeLibrary(g_module);
    if (SUCCEEDED(init))
        CoUninitialize();
    return failures;
}
