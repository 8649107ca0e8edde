/*
 * Plays the host's side of the plug-in interfaces, so that benchmarks time the same call sequence.
 * The read functions are layered: the readable check leads to open and close, which enclose the
 * reads of an open file. Each reports one bool for its whole sequence.
 */
#include "HostReads.h"
#include "HostBlocks.h"
#include "WinHandles.h"
#include "WinVariant.h"
#include "ZelXsqProperties.h"

namespace bench {

namespace {

bool RegisterFrom(const std::wstring& folder, const wchar_t* dll)
{
    const win::CModule module(LoadLibraryW((folder + L"\\" + dll).c_str()));
    if (!module)
        return false;
    typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
    RegisterFn reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(module.Get(), "DllRegisterServer")));
    // A DLL without the export counts as a failed registration.
    return reg && SUCCEEDED(reg());
}

} // namespace

bool ReadOpenTrack(ITvxPcFile* file)
{
    _ZEL_TRACKINFO* info = nullptr;
    bool ok = SUCCEEDED(file->GetFileInfo(&info));
    host::FreeTrackInfo(info);
    for (long index = 0; index < ZEL_PROPERTY_COUNT; ++index) {
        long id = 0;
        win::CVariantBlock values;
        // The call stands before "&& ok" so that a failure does not skip the remaining properties.
        ok = SUCCEEDED(file->GetPropertyByIndex(index, &id, values.PutCount(), values.Put())) && ok;
    }
    return ok;
}

bool ReadTrack(ITvxPcFile* file, BSTR name)
{
    if (FAILED(file->OpenPcFile(name, zelOpen_readOnly)))
        return false;
    const bool ok = ReadOpenTrack(file);
    // Closing comes first in the expression, so a file that was opened is closed even when a read
    // failed.
    return SUCCEEDED(file->ClosePcFile()) && ok;
}

bool CanReadThenRead(ITvxPcObject* object, ITvxPcFile* file, BSTR name)
{
    long answer = 0;
    return SUCCEEDED(object->CanRead(name, &answer)) && answer == zelCanRead_readable && ReadTrack(file, name);
}

HRESULT CreatePlugin(const std::wstring& folder, ITvxPcObject** ppObject)
{
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject,
        reinterpret_cast<void**>(ppObject));
    // Only an unregistered class leads to registration; if either DLL fails to register, the first
    // error is returned.
    if (hr == REGDB_E_CLASSNOTREG && RegisterFrom(folder, L"ZelXsq.dll") && RegisterFrom(folder, L"TvxHost.dll"))
        hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject,
            reinterpret_cast<void**>(ppObject));
    return hr;
}

} // namespace bench
