#include "HresultNames.h"
#include "WinHandles.h"

namespace {
// What the tool knows of a result: its symbolic name, and what the plug-in
// means by it (null: the system's message stands).
struct Known {
    HRESULT hr;
    const wchar_t* name;
    const wchar_t* message;
};

const Known kKnown[] = {
    {(HRESULT)0x00000000L, L"S_OK", nullptr},
    {(HRESULT)0x00000001L, L"S_FALSE", nullptr},
    {(HRESULT)0x80004001L, L"E_NOTIMPL", nullptr},
    {(HRESULT)0x80004002L, L"E_NOINTERFACE", nullptr},
    {(HRESULT)0x80004003L, L"E_POINTER", L"a required pointer argument is null"},
    {(HRESULT)0x80004005L, L"E_FAIL", L"unknown codec, frame length or frame length index in the audio header, or a failed read or write"},
    {(HRESULT)0x8000FFFFL, L"E_UNEXPECTED", L"call in the wrong state, or a size that does not fit in 31 bits"},
    {(HRESULT)0x80070057L, L"E_INVALIDARG", L"bad argument, or an invalid sampling field in the audio header"},
    {(HRESULT)0x8007000EL, L"E_OUTOFMEMORY", nullptr},
    {(HRESULT)0x80070002L, L"HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", nullptr},
    {(HRESULT)0x80070003L, L"HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)", nullptr},
    {(HRESULT)0x80070005L, L"E_ACCESSDENIED", nullptr},
    {(HRESULT)0x80070020L, L"HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)", nullptr},
    {(HRESULT)0x80070070L, L"HRESULT_FROM_WIN32(ERROR_DISK_FULL)", nullptr},
    {(HRESULT)0x80070050L, L"HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)", nullptr},
    {(HRESULT)0x800700B7L, L"HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)", nullptr},
    {(HRESULT)0x80000302L, L"XSQ_E_INVALID_FORMAT", L"not a valid .XSQ container (no usable ID3v2 tag)"},
    {(HRESULT)0x80000303L, L"XSQ_E_UNSUPPORTED_VERSION", L"the ID3v2 tag is not version 2.4"},
    {(HRESULT)0x80040412L, L"ZEL_E_FILE_NOT_FOUND", L"the file does not exist"},
    {(HRESULT)0x80040414L, L"ZEL_E_WRITE_FAILED", L"writing title, artist or album into the file failed"},
    {(HRESULT)0x80040416L, L"ZEL_E_ACCESS_FAILED", L"the file could not be opened, or its attributes or headers could not be read"},
    {(HRESULT)0x80040A04L, L"ZEL_E_NO_VALUE", L"the text is absent or empty in the file"},
    {(HRESULT)0x80040A05L, L"ZEL_E_UNSUPPORTED_ID", L"the property identifier is not one the plug-in supports"},
    {(HRESULT)0x80040A09L, L"ZEL_E_READ_ONLY", L"write refused: the file is open read-only, marked read-only, or the property is read-only"},
    {(HRESULT)0x80040110L, L"CLASS_E_NOAGGREGATION", nullptr},
    {(HRESULT)0x80040111L, L"CLASS_E_CLASSNOTAVAILABLE", nullptr},
    {(HRESULT)0x80040154L, L"REGDB_E_CLASSNOTREG", nullptr},
    {(HRESULT)0x800401F0L, L"CO_E_NOTINITIALIZED", nullptr},
    // The stand-in host's code for an identifier it does not define: no name.
    {(HRESULT)0x80041234L, nullptr, L"the host does not define this property identifier"},
};

const Known* Find(HRESULT hr)
{
    for (const Known& k : kKnown) {
        if (k.hr == hr)
            return &k;
    }
    return nullptr;
}
} // namespace

const wchar_t* HresultName(HRESULT hr)
{
    const Known* known = Find(hr);
    if (known && known->name)
        return known->name;
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32)
        return L"HRESULT_FROM_WIN32";
    return L"(unknown)";
}

std::wstring HresultMessage(HRESULT hr)
{
    const Known* known = Find(hr);
    if (known && known->message)
        return known->message;
    win::CLocalMem<wchar_t> text;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(text.Put()), 0,
        nullptr);
    std::wstring message = n ? std::wstring(text.Get(), n) : std::wstring();
    // System texts end in a full stop and a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    return message;
}
