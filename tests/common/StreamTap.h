// A stream that hands every call to another one, so that a test can stand
// between the property handler and the file it writes through a stream:
// each write (with where it lands), each change of the size and each commit
// goes through a hook that passes it on by default. The crash writer ends
// itself at a chosen change this way, the power-cut tests record every one.
#pragma once
#include "WinCom.h"
#include <objidl.h>

class CStreamTap : public IStream {
public:
    explicit CStreamTap(IStream* pInner);
    virtual ~CStreamTap() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNew) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* pTarget, ULARGE_INTEGER cb, ULARGE_INTEGER* pRead,
        ULARGE_INTEGER* pWritten) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pStat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** ppClone) override;

protected:
    // What the hooks pass the calls on to.
    IStream* Inner() const { return m_pInner.Get(); }
    // A write of `cb` bytes at `ullAt` (the stream's position); by default it
    // goes through.
    virtual HRESULT OnWrite(ULONGLONG ullAt, const void* pv, ULONG cb, ULONG* pcbWritten);
    virtual HRESULT OnSetSize(ULONGLONG ullSize);
    virtual HRESULT OnCommit(DWORD flags);

private:
    volatile LONG m_lRef = 1;
    win::CComPtr<IStream> m_pInner;
};
