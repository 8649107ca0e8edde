// The crash tests' writer: drives the real plug-in through COM as a host
// does and, with --kill, ends itself hard at a chosen change of the file.
//
//   CrashWriter put FILE PROPERTY TEXT [--kill N whole|half]
//       OpenPcFile read-write, PutPropertyById(PROPERTY, TEXT), ClosePcFile
//   CrashWriter recover FILE [--kill N whole|half]
//       OpenPcFile read-write, ClosePcFile: finishes an interrupted write
//   CrashWriter canread FILE        CanRead alone
//   CrashWriter read FILE           OpenPcFile read-only and every property
//   CrashWriter shellput FILE PROPERTY TEXT [--kill N whole|half]
//       the same write through the shell's property handler on a read-write
//       stream (Initialize, SetValue, Commit), the stream's changes counted
//   CrashWriter shellrecover FILE [--kill N whole|half]
//       Initialize on a read-write stream alone: finishes an interrupted write
//   CrashWriter shellread FILE      title, artist and album through the handler
//       on a read-only stream ("shell NAME TEXT", "shell NAME -" for none)
//
// Every change of FILE is printed as it is made ("change N write SIZE at
// OFFSET", "change N truncate 0 at OFFSET"), then "changes N" at the end, so
// a run without --kill enumerates the kill points. Exit code 0 when every
// call succeeded, 1 when one failed (its result printed), 2 for a usage
// error, 86 when the process was ended at the kill point.
#include "FileWriteTap.h"
#include "RegisteredHandler.h"
#include "WinCom.h"
#include "WinVariant.h"
#include "ZelXsq.h"
#include "ZelXsqProperties.h"
#include <propsys.h>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Options {
    std::wstring mode, path, text;
    long lProperty = 0;
    unsigned long ulKillAt = 0;
    CFileWriteTap::Cut cut = CFileWriteTap::Cut::kNone;
};

int Usage()
{
    std::fprintf(stderr, "usage: CrashWriter put FILE PROPERTY TEXT | recover FILE | canread FILE | read FILE"
                         " | shellput FILE PROPERTY TEXT | shellrecover FILE | shellread FILE [--kill N whole|half]\n");
    return 2;
}

bool Parse(int argc, wchar_t** argv, Options& o)
{
    if (argc < 3)
        return false;
    o.mode = argv[1];
    o.path = argv[2];
    int next = 3;
    if (o.mode == L"put" || o.mode == L"shellput") {
        if (argc < 5)
            return false;
        o.lProperty = std::wcstol(argv[3], nullptr, 0);
        o.text = argv[4];
        next = 5;
    } else if (o.mode != L"recover" && o.mode != L"canread" && o.mode != L"read" && o.mode != L"shellrecover" &&
        o.mode != L"shellread") {
        return false;
    }
    if (next == argc)
        return true;
    if (argc != next + 3 || std::wcscmp(argv[next], L"--kill") != 0)
        return false;
    o.ulKillAt = std::wcstoul(argv[next + 1], nullptr, 10);
    const std::wstring cut = argv[next + 2];
    o.cut = cut == L"whole" ? CFileWriteTap::Cut::kWhole : cut == L"half" ? CFileWriteTap::Cut::kHalf :
                                                                            CFileWriteTap::Cut::kNone;
    return o.ulKillAt > 0 && o.cut != CFileWriteTap::Cut::kNone;
}

std::string Utf8(const wchar_t* text, size_t length)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

bool Succeeded(const char* what, HRESULT hr)
{
    std::printf("%s 0x%08lX\n", what, static_cast<unsigned long>(hr));
    std::fflush(stdout);
    return SUCCEEDED(hr);
}

void PrintProperty(ITvxPcFile* file, long id)
{
    win::CVariantBlock block;
    const HRESULT hr = file->GetPropertyById(id, block.PutCount(), block.Put());
    const VARIANT* values = block.Get();
    std::printf("property 0x%04lX 0x%08lX", id, static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr) && values && values[0].vt == VT_I4)
        std::printf(" %ld", values[0].lVal);
    if (SUCCEEDED(hr) && values && values[0].vt == VT_BSTR && values[0].bstrVal)
        std::printf(" \"%s\"", Utf8(values[0].bstrVal, SysStringLen(values[0].bstrVal)).c_str());
    std::printf("\n");
}

// The tag texts of the property table that the handler shows, with their
// keys in the shell's schema.
bool IsShellText(const ZelPropertyInfo& row)
{
    return row.frame && row.shellKey;
}

PROPERTYKEY KeyOf(const ZelPropertyInfo& row)
{
    PROPERTYKEY key = {};
    PSPropertyKeyFromString(row.shellKey, &key);
    return key;
}

// The handler on a stream of the file opened as the file browser opens one;
// read-write, through the tap.
bool OpenHandler(const std::wstring& path, bool bWrite, win::CComPtr<IPropertyStore>& store)
{
    const DWORD mode = bWrite ? STGM_READWRITE | STGM_SHARE_EXCLUSIVE : STGM_READ | STGM_SHARE_DENY_NONE;
    return Succeeded("open", OpenRegisteredHandler(path, mode, store.Put(), bWrite ? &CFileWriteTap::TapStream : nullptr));
}

bool RunShell(const Options& o)
{
    win::CComPtr<IPropertyStore> store;
    if (o.mode == L"shellread") {
        if (!OpenHandler(o.path, false, store))
            return false;
        for (const ZelPropertyInfo& row : zelPropertyTable) {
            if (!IsShellText(row))
                continue;
            win::CPropVariant value;
            if (!Succeeded("get", store->GetValue(KeyOf(row), value.Put())))
                return false;
            const PROPVARIANT& v = *value.Get();
            const wchar_t* found = v.vt == VT_LPWSTR ? v.pwszVal :
                v.vt == (VT_VECTOR | VT_LPWSTR) && v.calpwstr.cElems ? v.calpwstr.pElems[0] : nullptr;
            std::printf("shell %s %s\n", Utf8(row.shellName, std::wcslen(row.shellName)).c_str(),
                found ? Utf8(found, std::wcslen(found)).c_str() : "-");
        }
        return true;
    }
    CFileWriteTap::KillAt(o.ulKillAt, o.cut);
    if (!OpenHandler(o.path, true, store))
        return false;
    if (o.mode == L"shellput") {
        const ZelPropertyInfo* pRow = ZelPropertyOf(o.lProperty);
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        value.pwszVal = const_cast<LPWSTR>(o.text.c_str());
        if (!pRow || !IsShellText(*pRow) || !Succeeded("put", store->SetValue(KeyOf(*pRow), value)) ||
            !Succeeded("commit", store->Commit()))
            return false;
    }
    store.Reset();
    std::printf("changes %lu\n", CFileWriteTap::Changes());
    std::fflush(stdout);
    return true;
}

int Run(const Options& o)
{
    if (o.mode.compare(0, 5, L"shell") == 0)
        return RunShell(o) ? 0 : 1;
    win::CComPtr<ITvxPcObject> object;
    if (!Succeeded("create", CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject, object.PutVoid())))
        return 1;
    win::CComPtr<ITvxPcFile> file;
    if (!Succeeded("query", object->QueryInterface(IID_ITvxPcFile, file.PutVoid())))
        return 1;
    // The DLL is loaded now; from here on its changes of the file are seen.
    std::string error;
    const HMODULE module = GetModuleHandleW(L"ZelXsq.dll");
    if (!module || !CFileWriteTap::Install(module, o.path, error)) {
        std::fprintf(stderr, "CrashWriter: %s\n", module ? error.c_str() : "ZelXsq.dll is not loaded");
        return 1;
    }
    CFileWriteTap::KillAt(o.ulKillAt, o.cut);

    const win::CBstr path = win::AllocBstr(o.path);
    bool ok = true;
    if (o.mode == L"canread") {
        long answer = 0;
        ok = Succeeded("canread", object->CanRead(path.Get(), &answer));
        std::printf("answer 0x%04lX\n", answer);
    } else if (o.mode == L"read") {
        ok = Succeeded("open", file->OpenPcFile(path.Get(), zelOpen_readOnly));
        for (const ZelPropertyInfo& row : zelPropertyTable)
            if (ok)
                PrintProperty(file.Get(), row.id);
        ok = Succeeded("close", file->ClosePcFile()) && ok;
    } else {
        ok = Succeeded("open", file->OpenPcFile(path.Get(), zelOpen_readWrite));
        if (ok && o.mode == L"put") {
            const win::CBstr text = win::AllocBstr(o.text);
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_BSTR;
            value.bstrVal = text.Get();
            ok = Succeeded("put", file->PutPropertyById(o.lProperty, 1, &value));
        }
        ok = Succeeded("close", file->ClosePcFile()) && ok;
    }
    std::printf("changes %lu\n", CFileWriteTap::Changes());
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!Parse(argc, argv, options))
        return Usage();
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int rc = Run(options);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return rc;
}
