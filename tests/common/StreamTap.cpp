/*
 * Stands in front of another IStream and passes the calls on to it. Write, SetSize and Commit go
 * by way of OnWrite, OnSetSize and OnCommit, whose defaults forward to the inner stream, so a
 * derived class can record, change or stop them. The tap keeps no position of its own: the inner
 * stream holds it, and Write asks for it.
 */
#include "StreamTap.h"

CStreamTap::CStreamTap(IStream* pInner)
{
    // The tap holds a reference of its own; `pInner` must not be null.
    pInner->AddRef();
    m_pInner.Reset(pInner);
}

HRESULT STDMETHODCALLTYPE CStreamTap::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Other interfaces are refused, not asked of the inner stream: a pointer from there would go
    // around the hooks.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IStream) && !IsEqualIID(riid, IID_ISequentialStream))
        return E_NOINTERFACE;
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CStreamTap::AddRef()
{
    return InterlockedIncrement(&m_lRef);
}

ULONG STDMETHODCALLTYPE CStreamTap::Release()
{
    // Kept in a local, because m_lRef is gone after the delete.
    const LONG n = InterlockedDecrement(&m_lRef);
    if (n == 0)
        delete this;
    return n;
}

HRESULT STDMETHODCALLTYPE CStreamTap::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    return m_pInner->Read(pv, cb, pcbRead);
}

HRESULT STDMETHODCALLTYPE CStreamTap::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    // A move of zero from the current position leaves the stream where it is and answers where the
    // write will land. If it fails, neither the hook nor the write runs.
    const HRESULT hr = m_pInner->Seek(zero, STREAM_SEEK_CUR, &at);
    return FAILED(hr) ? hr : OnWrite(at.QuadPart, pv, cb, pcbWritten);
}

HRESULT STDMETHODCALLTYPE CStreamTap::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNew)
{
    return m_pInner->Seek(move, origin, pNew);
}

HRESULT STDMETHODCALLTYPE CStreamTap::SetSize(ULARGE_INTEGER size)
{
    return OnSetSize(size.QuadPart);
}

HRESULT STDMETHODCALLTYPE CStreamTap::CopyTo(IStream* pTarget, ULARGE_INTEGER cb, ULARGE_INTEGER* pRead,
    ULARGE_INTEGER* pWritten)
{
    return m_pInner->CopyTo(pTarget, cb, pRead, pWritten);
}

HRESULT STDMETHODCALLTYPE CStreamTap::Commit(DWORD flags)
{
    return OnCommit(flags);
}

HRESULT STDMETHODCALLTYPE CStreamTap::Revert()
{
    return m_pInner->Revert();
}

HRESULT STDMETHODCALLTYPE CStreamTap::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type)
{
    return m_pInner->LockRegion(offset, cb, type);
}

HRESULT STDMETHODCALLTYPE CStreamTap::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type)
{
    return m_pInner->UnlockRegion(offset, cb, type);
}

HRESULT STDMETHODCALLTYPE CStreamTap::Stat(STATSTG* pStat, DWORD flags)
{
    return m_pInner->Stat(pStat, flags);
}

HRESULT STDMETHODCALLTYPE CStreamTap::Clone(IStream** ppClone)
{
    return m_pInner->Clone(ppClone);
}

HRESULT CStreamTap::OnWrite(ULONGLONG, const void* pv, ULONG cb, ULONG* pcbWritten)
{
    return m_pInner->Write(pv, cb, pcbWritten);
}

HRESULT CStreamTap::OnSetSize(ULONGLONG ullSize)
{
    ULARGE_INTEGER size;
    size.QuadPart = ullSize;
    return m_pInner->SetSize(size);
}

HRESULT CStreamTap::OnCommit(DWORD flags)
{
    return m_pInner->Commit(flags);
}
