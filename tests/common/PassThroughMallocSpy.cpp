/*
 * Answers interface queries for a spy, clearing the output pointer before it refuses an unknown
 * interface.
 */
#include "PassThroughMallocSpy.h"

HRESULT STDMETHODCALLTYPE CPassThroughMallocSpy::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMallocSpy))
        return E_NOINTERFACE;
    *ppv = static_cast<IMallocSpy*>(this);
    return S_OK;
}
