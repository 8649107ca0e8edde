/* The proxy/stub of ITvxPcXsq, compiled into the module with prefixed entry
   points that the module's own exports call. */
#define USE_COMPILER_EXCEPTIONS
#define REGISTER_PROXY_DLL
#define ENTRY_PREFIX Prx
/* The factory class of the proxy/stub is the IID of ITvxPcXsq. */
#define PROXY_CLSID_IS \
    { \
        0x24889153, 0x9F64, 0x49CE, { 0x83, 0x3A, 0x18, 0xC5, 0xD6, 0xBD, 0xD7, 0x39 } \
    }
#include <windows.h>
#include <objbase.h>
#include <rpcproxy.h>

/* Exported by rpcrt4 but not declared by these headers. */
HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* This, REFIID riid, void** ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* This);

#include "ZelXsq_p.c"
#include "dlldata.c"
