// The class factory of the object map entry; it holds no module lock of its
// own (the module keeps it cached), only LockServer does.
#pragma once
#include <windows.h>
#include <objbase.h>

namespace comlite {

class CClassFactory : public IClassFactory {
public:
    using Creator = HRESULT (*)(IUnknown* pOuter, REFIID riid, void** ppv);
    explicit CClassFactory(Creator creator) : m_creator(creator) {}
    virtual ~CClassFactory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    volatile LONG m_lRef = 1;
    Creator m_creator;
};

} // namespace comlite
