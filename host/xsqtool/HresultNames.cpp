#include "HresultNames.h"
#include "WinHandles.h"
#include "ZelXsqDefs.h"

namespace {
// What the tool knows of a result: its symbolic name, and what the plug-in
// means by it (null: the system's message stands).
struct Known {
    HRESULT hr;
    const wchar_t* name;
    const wchar_t* message;
};

// A code by its own spelling: the name shown is the constant's, so the two cannot part.
#define KNOWN(code, message) \
    { \
        code, L"" #code, message \
    }

const Known kKnown[] = {
    KNOWN(S_OK, nullptr),
    KNOWN(S_FALSE, nullptr),
    KNOWN(E_NOTIMPL, nullptr),
    KNOWN(E_NOINTERFACE, nullptr),
    KNOWN(E_POINTER, L"a required pointer argument is null"),
    KNOWN(E_FAIL, L"unknown codec, frame length or frame length index in the audio header, or a failed read or write"),
    KNOWN(E_UNEXPECTED, L"call in the wrong state, or a size that does not fit in 31 bits"),
    KNOWN(E_INVALIDARG, L"bad argument, or an invalid sampling field in the audio header"),
    KNOWN(E_OUTOFMEMORY, nullptr),
    KNOWN(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr),
    KNOWN(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), nullptr),
    KNOWN(E_ACCESSDENIED, nullptr),
    KNOWN(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), nullptr),
    KNOWN(HRESULT_FROM_WIN32(ERROR_DISK_FULL), nullptr),
    KNOWN(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), nullptr),
    KNOWN(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), nullptr),
    KNOWN(XSQ_E_INVALID_FORMAT, L"not a valid .XSQ container (no usable ID3v2 tag)"),
    KNOWN(XSQ_E_UNSUPPORTED_VERSION, L"the ID3v2 tag is not version 2.4"),
    KNOWN(ZEL_E_FILE_NOT_FOUND, L"the file does not exist"),
    KNOWN(ZEL_E_WRITE_FAILED, L"writing title, artist or album into the file failed"),
    KNOWN(ZEL_E_ACCESS_FAILED, L"the file could not be opened, or its attributes or headers could not be read"),
    KNOWN(ZEL_E_NO_VALUE, L"the text is absent or empty in the file"),
    KNOWN(ZEL_E_UNSUPPORTED_ID, L"the property identifier is not one the plug-in supports"),
    KNOWN(ZEL_E_READ_ONLY, L"write refused: the file is open read-only, marked read-only, or the property is read-only"),
    KNOWN(CLASS_E_NOAGGREGATION, nullptr),
    KNOWN(CLASS_E_CLASSNOTAVAILABLE, nullptr),
    KNOWN(REGDB_E_CLASSNOTREG, nullptr),
    KNOWN(CO_E_NOTINITIALIZED, nullptr),
    // The stand-in host's code for an identifier it does not define: no name.
    {(HRESULT)0x80041234L, nullptr, L"the host does not define this property identifier"},
};

#undef KNOWN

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
