// The property handler as its tests drive it: created the way the shell
// creates one (its class read from the file type's handler key, then
// CoCreateInstance), a stream on the file from SHCreateStreamOnFileEx handed
// to Initialize, the schema's keys taken from their documented text, and the
// values the handler answers read back as plain data.
#pragma once
#include "RegisteredHandler.h"
#include "WinCom.h"
#include "WinVariant.h"
#include <propsys.h>
#include <string>
#include <vector>

// A stream opened the way the file browser opens one to write...
const DWORD kReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// ... and the way the indexer opens one to read.
const DWORD kRead = STGM_READ | STGM_SHARE_DENY_NONE;

// The keys of the shell's schema that the handler answers, by canonical name.
PROPERTYKEY SchemaKey(const std::string& name);
// Every one of them, in the order the handler lists them.
const std::vector<std::string>& SchemaNames();

// A value the handler answered.
struct ShellValue {
    HRESULT hr = E_FAIL;
    VARTYPE vt = VT_EMPTY;
    std::wstring text;              // VT_LPWSTR
    std::vector<std::wstring> list; // VT_VECTOR | VT_LPWSTR
    ULONGLONG number = 0;           // VT_UI4, VT_UI8
};

// One handler on one stream.
class CShellHandler {
public:
    // Creates the handler by the registered class, opens `path` as a stream
    // in `grfMode` and hands it over; answers the first step that failed.
    HRESULT Open(const std::wstring& path, DWORD grfMode);
    // The same with a stream of the caller's.
    HRESULT Initialize(IStream* pStream, DWORD grfMode);

    IPropertyStore* Store() const { return m_store.Get(); }
    ShellValue Value(const std::string& name) const;
    // A text as the shell sets one (VT_LPWSTR; null: VT_EMPTY).
    HRESULT Set(const std::string& name, const wchar_t* text);
    HRESULT SetValue(const std::string& name, const PROPVARIANT& value);
    HRESULT Commit();
    // The keys GetCount and GetAt enumerate, as canonical names.
    std::vector<std::string> Listed() const;

private:
    win::CComPtr<IPropertyStore> m_store;
};
