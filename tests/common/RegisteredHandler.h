// The shell's property handler of ".xsq" as the file browser reaches it: the
// class the file type's handler key names, created by CoCreateInstance and
// handed a stream on the file, here one from SHCreateStreamOnFileEx (opened
// in `grfMode`, which Initialize gets too). Shared by the tests and the test
// programs that drive the handler.
#pragma once
#include <windows.h>
#include <propsys.h>
#include <string>

// The class the handler key names; GUID_NULL when there is none.
CLSID RegisteredHandlerClass();
// A new handler of that class, not yet initialized.
HRESULT CreateRegisteredHandler(IPropertyStore** ppStore);
// `pStream` handed to a new handler; `ppStore` gets it even when Initialize
// fails, so a caller can try another stream.
HRESULT InitializeHandler(IStream* pStream, DWORD grfMode, IPropertyStore** ppStore);
// A stream on `path` handed to a new handler; `wrap`, when given, stands
// between them (it takes the stream it is given and answers one reference).
HRESULT OpenRegisteredHandler(const std::wstring& path, DWORD grfMode, IPropertyStore** ppStore,
    IStream* (*wrap)(IStream*) = nullptr);
