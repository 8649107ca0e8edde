// HostSample: the smallest complete host of the ZelXsq content plug-in.
//
// It creates the plug-in, reads its description, asks CanRead, opens a file
// read-only and reads every property, opens it read-write and writes a title,
// and shows the documented failures. Every block and string the plug-in hands
// over is freed exactly as docs/host-guide.md says, right where it is used,
// so the ownership rules can be read off the code.
//
// Usage: HostSample FOLDER
//   FOLDER holds song.xsq (a valid container, written to by this sample) and
//   not-a-container.xsq (any other content); missing.xsq must not exist.
//
// Needs only the kit's headers, ZelXsq_i.c (the interface ids) and the
// Windows libraries ole32, oleaut32 and uuid; the plug-in must be registered.
#include "ZelXsqHost.h"
#include <stdio.h>
#include <wchar.h>

namespace {

// Names for the results this sample can meet, so the output reads as the docs.
struct Named {
    long value;
    const wchar_t* name;
};

const Named kResults[] = {
    {S_OK, L"S_OK"},
    {E_POINTER, L"E_POINTER"},
    {E_UNEXPECTED, L"E_UNEXPECTED"},
    {E_INVALIDARG, L"E_INVALIDARG"},
    {E_OUTOFMEMORY, L"E_OUTOFMEMORY"},
    {ZEL_E_FILE_NOT_FOUND, L"ZEL_E_FILE_NOT_FOUND"},
    {ZEL_E_WRITE_FAILED, L"ZEL_E_WRITE_FAILED"},
    {ZEL_E_ACCESS_FAILED, L"ZEL_E_ACCESS_FAILED"},
    {ZEL_E_NO_VALUE, L"ZEL_E_NO_VALUE"},
    {ZEL_E_UNSUPPORTED_ID, L"ZEL_E_UNSUPPORTED_ID"},
    {ZEL_E_READ_ONLY, L"ZEL_E_READ_ONLY"},
};

const Named kCanReadAnswers[] = {
    {zelCanRead_readable, L"zelCanRead_readable"},
    {zelCanRead_notSupported, L"zelCanRead_notSupported"},
    {zelCanRead_fileNotFound, L"zelCanRead_fileNotFound"},
    {zelCanRead_invalidFile, L"zelCanRead_invalidFile"},
};

template <size_t N>
const wchar_t* NameOf(const Named (&table)[N], long value)
{
    for (size_t i = 0; i < N; ++i) {
        if (table[i].value == value)
            return table[i].name;
    }
    return L"(other)";
}

void PrintResult(const wchar_t* what, HRESULT hr)
{
    wprintf(L"%ls: %ls (0x%08lX)\n", what, NameOf(kResults, hr), static_cast<unsigned long>(hr));
}

// A null BSTR is a valid "no text"; print it as such.
const wchar_t* Text(BSTR text)
{
    return text ? text : L"(null)";
}

// Paths go to the plug-in as BSTRs; the caller frees them with SysFreeString.
BSTR PathOf(const wchar_t* folder, const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    _snwprintf(path, MAX_PATH, L"%ls\\%ls", folder, name);
    path[MAX_PATH - 1] = 0;
    return SysAllocString(path);
}

// A record from GetPcInfo: the host frees each string, then the block.
void FreePcInfo(_ZEL_PCINFO* info)
{
    SysFreeString(info->m_Name);
    SysFreeString(info->m_Version);
    SysFreeString(info->m_Mfr);
    SysFreeString(info->m_SrcName);
    CoTaskMemFree(info);
}

// The array from GetFormatInfo is one block: free each element's string,
// then the block once.
void FreeFormatInfo(_ZEL_FORMATINFO* formats, long count)
{
    for (long i = 0; i < count; ++i)
        SysFreeString(formats[i].m_FormatName);
    CoTaskMemFree(formats);
}

// A record from GetFileInfo: ten BSTR fields, any of them may be null.
void FreeTrackInfo(_ZEL_TRACKINFO* info)
{
    BSTR* strings[] = {&info->m_SrcName, &info->m_srcPackageId, &info->m_srcContentId, &info->m_title,
        &info->m_genre, &info->m_copyright, &info->m_label, &info->m_album, &info->m_artist_principal,
        &info->m_fringe_coverArt};
    for (size_t i = 0; i < sizeof strings / sizeof strings[0]; ++i)
        SysFreeString(*strings[i]);
    CoTaskMemFree(info);
}

// A value block from GetPropertyById/GetPropertyByIndex: clear every VARIANT
// (that frees a VT_BSTR's string), then free the block.
void FreeValues(VARIANT* values, long count)
{
    for (long i = 0; i < count; ++i)
        VariantClear(&values[i]);
    CoTaskMemFree(values);
}

void PrintValue(const VARIANT& value)
{
    if (value.vt == VT_I4)
        wprintf(L"%ld", value.lVal);
    else if (value.vt == VT_BSTR)
        wprintf(L"%ls", Text(value.bstrVal));
    else
        wprintf(L"(type %u)", static_cast<unsigned>(value.vt));
}

void ShowDescription(ITvxPcObject* object)
{
    _ZEL_PCINFO* info = NULL;
    HRESULT hr = object->GetPcInfo(&info);
    PrintResult(L"GetPcInfo", hr);
    if (SUCCEEDED(hr)) {
        // The version text comes from the host's TvxSysInfo object.
        wprintf(L"  name %ls, version %ls, maker %ls, source %ls\n", Text(info->m_Name),
            Text(info->m_Version), Text(info->m_Mfr), Text(info->m_SrcName));
        FreePcInfo(info);
    }

    long count = 0;
    _ZEL_FORMATINFO* formats = NULL;
    hr = object->GetFormatInfo(&count, &formats);
    PrintResult(L"GetFormatInfo", hr);
    if (SUCCEEDED(hr)) {
        for (long i = 0; i < count; ++i)
            wprintf(L"  format %ld %ls\n", formats[i].m_FormatId, Text(formats[i].m_FormatName));
        FreeFormatInfo(formats, count);
    }
}

void AskCanRead(ITvxPcObject* object, const wchar_t* folder, const wchar_t* name)
{
    BSTR path = PathOf(folder, name);
    long answer = 0;
    // A missing file is the one case where CanRead fails (E_INVALIDARG), and
    // it still gives an answer, zelCanRead_fileNotFound.
    HRESULT hr = object->CanRead(path, &answer);
    wprintf(L"CanRead %ls: %ls, answer 0x%04lX %ls\n", name, NameOf(kResults, hr), static_cast<unsigned long>(answer),
        NameOf(kCanReadAnswers, answer));
    SysFreeString(path);
}

// Every property by index: the identifier comes with the value.
void ReadEveryProperty(ITvxPcFile* file)
{
    long count = 0;
    HRESULT hr = file->GetPropertyCount(&count);
    PrintResult(L"GetPropertyCount", hr);
    for (long index = 0; SUCCEEDED(hr) && index < count; ++index) {
        long id = 0;
        long valueCount = 0;
        VARIANT* values = NULL;
        HRESULT hrValue = file->GetPropertyByIndex(index, &id, &valueCount, &values);
        wprintf(L"  [%2ld] 0x%04lX ", index, id);
        // The kit's table names the properties this kit knows; a later
        // plug-in may have more.
        const ZelPropertyInfo* info = ZelPropertyOf(id);
        if (info)
            wprintf(L"zelProp_%-18ls ", info->name);
        else
            wprintf(L"%-26ls ", L"(other)");
        if (SUCCEEDED(hrValue)) {
            PrintValue(values[0]);
            wprintf(L"\n");
            FreeValues(values, valueCount);
        } else {
            // A failed call hands nothing over: values is null, nothing to free.
            wprintf(L"%ls\n", NameOf(kResults, hrValue));
        }
    }
}

// Writes a text property: the VARIANT stays the host's, so the host clears it.
HRESULT PutText(ITvxPcFile* file, long id, const wchar_t* text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    HRESULT hr = file->PutPropertyById(id, 1, &value);
    VariantClear(&value);
    return hr;
}

void ReadTitle(ITvxPcFile* file)
{
    long count = 0;
    VARIANT* values = NULL;
    HRESULT hr = file->GetPropertyById(zelProp_title, &count, &values);
    PrintResult(L"GetPropertyById(zelProp_title)", hr);
    if (SUCCEEDED(hr)) {
        wprintf(L"  title ");
        PrintValue(values[0]);
        wprintf(L"\n");
        FreeValues(values, count);
    }
}

void ReadTrackRecord(ITvxPcFile* file)
{
    _ZEL_TRACKINFO* info = NULL;
    HRESULT hr = file->GetFileInfo(&info);
    PrintResult(L"GetFileInfo", hr);
    if (SUCCEEDED(hr)) {
        wprintf(L"  %lu bytes: %ld s, codec %ld, %ld bit/s, file %ld bytes\n", info->m_Size, info->m_duration,
            info->m_codecId, info->m_bitRate, info->m_fileSize);
        // A text the file does not hold is a null string, not an error.
        wprintf(L"  title %ls, album %ls, artist %ls\n", Text(info->m_title), Text(info->m_album),
            Text(info->m_artist_principal));
        FreeTrackInfo(info);
    }
}

void Run(ITvxPcObject* object, ITvxPcFile* file, const wchar_t* folder)
{
    ShowDescription(object);

    AskCanRead(object, folder, L"song.xsq");
    AskCanRead(object, folder, L"not-a-container.xsq");
    AskCanRead(object, folder, L"missing.xsq");

    BSTR song = PathOf(folder, L"song.xsq");

    // Read-only: every property can be read, every write is refused.
    PrintResult(L"OpenPcFile(song.xsq, zelOpen_readOnly)", file->OpenPcFile(song, zelOpen_readOnly));
    ReadEveryProperty(file);
    PrintResult(L"PutPropertyById(zelProp_title) on a read-only open", PutText(file, zelProp_title, L"Not written"));
    PrintResult(L"ClosePcFile", file->ClosePcFile());
    // Closing a closed file is harmless.
    PrintResult(L"ClosePcFile again", file->ClosePcFile());

    // Read-write: the title goes into the file's tag at once.
    PrintResult(L"OpenPcFile(song.xsq, zelOpen_readWrite)", file->OpenPcFile(song, zelOpen_readWrite));
    PrintResult(L"PutPropertyById(zelProp_title)", PutText(file, zelProp_title, L"Written by HostSample"));
    ReadTitle(file);
    ReadTrackRecord(file);
    // One object holds one file: a second open must wait for ClosePcFile.
    PrintResult(L"OpenPcFile while open", file->OpenPcFile(song, zelOpen_readOnly));
    PrintResult(L"ClosePcFile", file->ClosePcFile());
    SysFreeString(song);

    // The documented failures of OpenPcFile leave the object closed and usable.
    BSTR missing = PathOf(folder, L"missing.xsq");
    PrintResult(L"OpenPcFile(missing.xsq)", file->OpenPcFile(missing, zelOpen_readOnly));
    SysFreeString(missing);
    BSTR other = PathOf(folder, L"not-a-container.xsq");
    PrintResult(L"OpenPcFile(not-a-container.xsq)", file->OpenPcFile(other, zelOpen_readOnly));
    SysFreeString(other);
    long count = 0;
    PrintResult(L"GetPropertyCount with no file open", file->GetPropertyCount(&count));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: HostSample FOLDER\n");
        return 2;
    }
    // The class is registered "Both": it lives in whatever apartment creates it.
    HRESULT hr = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    if (FAILED(hr))
        return 1;

    ITvxPcObject* object = NULL;
    hr = CoCreateInstance(CLSID_TvxPcXsq, NULL, CLSCTX_INPROC_SERVER, IID_ITvxPcObject,
        reinterpret_cast<void**>(&object));
    PrintResult(L"CoCreateInstance(CLSID_TvxPcXsq)", hr);
    if (SUCCEEDED(hr)) {
        // The same object answers the per-file interface.
        ITvxPcFile* file = NULL;
        hr = object->QueryInterface(IID_ITvxPcFile, reinterpret_cast<void**>(&file));
        PrintResult(L"QueryInterface(IID_ITvxPcFile)", hr);
        if (SUCCEEDED(hr)) {
            Run(object, file, argv[1]);
            file->Release();
        }
        // Releasing the last reference would also close a file still open.
        object->Release();
    }
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
