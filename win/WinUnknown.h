// The IUnknown of a heap object that answers one interface besides IUnknown
// and deletes itself on its last Release: the host's stand-in objects and
// their class factories are all of this kind. And how such an object, just
// made, is handed out.
#pragma once
#include <windows.h>
#include <objbase.h>

namespace win {

template <class Interface>
class CSingleInterface : public Interface {
public:
    explicit CSingleInterface(REFIID iid) : m_iid(iid) {}
    virtual ~CSingleInterface() = default;
    CSingleInterface(const CSingleInterface&) = delete;
    CSingleInterface& operator=(const CSingleInterface&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, m_iid))
            return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_lRef); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&m_lRef);
        if (n == 0)
            delete this;
        return n;
    }

private:
    const IID m_iid;
    volatile LONG m_lRef = 1;
};

// Answers `riid` of an object just made with its one reference (null: the
// allocation failed) and drops that reference, so the object lives on only
// when the query succeeded.
template <class Object>
HRESULT QueryNewObject(Object* object, REFIID riid, void** ppv)
{
    if (!object)
        return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

} // namespace win
