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
//   open PATH         OpenPcFile read-only
//   fileinfo          GetFileInfo
//   count             GetPropertyCount
//   count-null        GetPropertyCount with a null pCount
//   close             ClosePcFile
//   pcinfo            GetPcInfo; prints the version text too
//   init              Init(0)
//   errors N          N failing GetFormatInfo calls (N error records)
//   wait NAME         waits until the named event is set
//   threads N PATH    two threads, each with a plug-in object of its own,
//                     open, read and close PATH N times, starting together
//   fail-allocations PATH N
//                     the test build at PATH (ZelXsqFault.dll): its next N
//                     allocations pass and all later ones fail (N -1: none);
//                     prints how many failed since it was last armed
#include "HostBlocks.h"
#include "WinCom.h"
#include "WinHandles.h"
#include "ZelXsq.h"
#include <objbase.h>
#include <cstdio>
#include <cstdlib>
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
    win::CHandle h(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (h.Get() != INVALID_HANDLE_VALUE) {
        h.Reset();
        return L"free";
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? L"locked" : L"missing";
}

ITvxPcFile* FileOf(ITvxPcObject* object)
{
    ITvxPcFile* file = nullptr;
    if (object)
        object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&file));
    return file;
}

HRESULT OpenFile(ITvxPcFile* file, const wchar_t* path)
{
    win::CBstr name(SysAllocString(path));
    // 1: read-only.
    HRESULT hr = file ? file->OpenPcFile(name.Get(), 1) : E_UNEXPECTED;
    name.Reset();
    return hr;
}

HRESULT ReadInfo(ITvxPcFile* file)
{
    _ZEL_TRACKINFO* info = nullptr;
    HRESULT hr = file ? file->GetFileInfo(&info) : E_UNEXPECTED;
    host::FreeTrackInfo(info);
    return hr;
}

// One of the two threads of "threads": its own apartment and plug-in object.
struct ThreadJob {
    const wchar_t* path;
    long rounds;
    HANDLE start;
    long failures;
};

DWORD WINAPI ReadInTurns(void* p)
{
    auto* job = static_cast<ThreadJob*>(p);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ITvxPcObject* object = nullptr;
    CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject, reinterpret_cast<void**>(&object));
    ITvxPcFile* file = FileOf(object);
    WaitForSingleObject(job->start, INFINITE);
    for (long i = 0; i < job->rounds; ++i) {
        job->failures += FAILED(OpenFile(file, job->path));
        job->failures += FAILED(ReadInfo(file));
        job->failures += FAILED(file ? file->ClosePcFile() : E_UNEXPECTED);
    }
    if (file)
        file->Release();
    if (object)
        object->Release();
    CoUninitialize();
    return 0;
}

long RunThreads(long rounds, const wchar_t* path)
{
    win::CHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ThreadJob jobs[2] = {{path, rounds, start.Get(), 0}, {path, rounds, start.Get(), 0}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = CreateThread(nullptr, 0, ReadInTurns, &jobs[i], 0, nullptr);
    // Both have made their objects before either starts reading.
    Sleep(100);
    SetEvent(start.Get());
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE t : threads)
        win::CHandle(t).Reset();
    start.Reset();
    return jobs[0].failures + jobs[1].failures;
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
        } else if (wcscmp(verb, L"fail-allocations") == 0 && i + 2 < argc) {
            HMODULE fault = LoadLibraryW(argv[++i]);
            auto arm = reinterpret_cast<void(WINAPI*)(LONG)>(
                reinterpret_cast<void*>(fault ? GetProcAddress(fault, "ZelFaultFailAllocations") : nullptr));
            auto failed = reinterpret_cast<LONG(WINAPI*)()>(
                reinterpret_cast<void*>(fault ? GetProcAddress(fault, "ZelFaultFailedAllocations") : nullptr));
            const long allowed = wcstol(argv[++i], nullptr, 10);
            const long before = failed ? failed() : -1;
            if (arm)
                arm(allowed);
            wprintf(L"fail-allocations %ls failed %ld\n", arm ? L"armed" : L"missing", before);
            failures += !arm;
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
        } else if (wcscmp(verb, L"open") == 0 && i + 1 < argc) {
            ITvxPcFile* file = FileOf(g_object);
            HRESULT hr = OpenFile(file, argv[++i]);
            wprintf(L"open 0x%08lX\n", static_cast<unsigned long>(hr));
            if (file)
                file->Release();
        } else if (wcscmp(verb, L"fileinfo") == 0) {
            ITvxPcFile* file = FileOf(g_object);
            wprintf(L"fileinfo 0x%08lX\n", static_cast<unsigned long>(ReadInfo(file)));
            if (file)
                file->Release();
        } else if (wcscmp(verb, L"count") == 0 || wcscmp(verb, L"count-null") == 0) {
            ITvxPcFile* file = FileOf(g_object);
            long count = 0;
            HRESULT hr = file ? file->GetPropertyCount(wcscmp(verb, L"count") == 0 ? &count : nullptr) : E_UNEXPECTED;
            wprintf(L"%ls 0x%08lX\n", verb, static_cast<unsigned long>(hr));
            if (file)
                file->Release();
        } else if (wcscmp(verb, L"close") == 0) {
            ITvxPcFile* file = FileOf(g_object);
            wprintf(L"close 0x%08lX\n", static_cast<unsigned long>(file ? file->ClosePcFile() : E_UNEXPECTED));
            if (file)
                file->Release();
        } else if (wcscmp(verb, L"pcinfo") == 0) {
            _ZEL_PCINFO* info = nullptr;
            HRESULT hr = g_object ? g_object->GetPcInfo(&info) : E_UNEXPECTED;
            wprintf(L"pcinfo 0x%08lX %ls\n", static_cast<unsigned long>(hr),
                info && info->m_Version ? info->m_Version : L"-");
            if (info) {
                SysFreeString(info->m_Name);
                SysFreeString(info->m_Version);
                SysFreeString(info->m_Mfr);
                SysFreeString(info->m_SrcName);
                CoTaskMemFree(info);
            }
        } else if (wcscmp(verb, L"init") == 0) {
            ITvxPcObject2* object2 = nullptr;
            if (g_object)
                g_object->QueryInterface(IID_ITvxPcObject2, reinterpret_cast<void**>(&object2));
            wprintf(L"init 0x%08lX\n", static_cast<unsigned long>(object2 ? object2->Init(0) : E_UNEXPECTED));
            if (object2)
                object2->Release();
        } else if (wcscmp(verb, L"errors") == 0 && i + 1 < argc) {
            const long n = wcstol(argv[++i], nullptr, 10);
            long failed = 0;
            for (long k = 0; k < n && g_object; ++k)
                failed += FAILED(g_object->GetFormatInfo(nullptr, nullptr));
            wprintf(L"errors %ld\n", failed);
        } else if (wcscmp(verb, L"wait") == 0 && i + 1 < argc) {
            win::CHandle event(OpenEventW(SYNCHRONIZE, FALSE, argv[++i]));
            DWORD wait = event.Get() ? WaitForSingleObject(event.Get(), 60000) : WAIT_FAILED;
            if (event.Get())
                event.Reset();
            wprintf(L"wait %ls\n", wait == WAIT_OBJECT_0 ? L"set" : L"failed");
            failures += wait != WAIT_OBJECT_0;
        } else if (wcscmp(verb, L"threads") == 0 && i + 2 < argc) {
            const long rounds = wcstol(argv[i + 1], nullptr, 10);
            const long failed = RunThreads(rounds, argv[i + 2]);
            i += 2;
            wprintf(L"threads %ld\n", failed);
            failures += failed != 0;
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
