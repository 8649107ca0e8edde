/*
 * Serves the object map entry's class through IClassFactory. The reference count starts at 1 for
 * whoever created the factory, CreateInstance leaves the work to m_creator, and LockServer changes
 * the module's shared lock count, the same one that live plug-in objects raise.
 */
#include "ClassFactory.h"
#include "ComEntryGuard.h"
#include "ComModule.h"

namespace comlite {

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    return ComEntry([&] {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    });
}

ULONG STDMETHODCALLTYPE CClassFactory::AddRef()
{
    return InterlockedIncrement(&m_lRef);
}

ULONG STDMETHODCALLTYPE CClassFactory::Release()
{
    LONG n = InterlockedDecrement(&m_lRef);
    if (n == 0)
        delete this;
    // Returns the local copy, because m_lRef no longer exists once the factory has deleted itself.
    return n;
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv)
{
    return ComEntry([&] {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // An aggregated object can only hand its inner IUnknown to the outer one.
        if (pOuter && !IsEqualIID(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        // The creator both builds the object and queries riid, so an unsupported interface also
        // comes back as its failure.
        return m_creator(pOuter, riid, ppv);
    });
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock)
{
    return ComEntry([&] {
        if (lock)
            g_module.Lock();
        else
            g_module.Unlock();
        return S_OK;
    });
}

} // namespace comlite
